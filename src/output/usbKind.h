// The kinds of FTDI-based USB DMX interface that the bridge drives, chosen per serial number on
// the command line, and what an interface's description suggests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class UsbKind {
    Lumeto,  // both universes in the bridge's own byte-stuffed stream
    Pro,     // a widget of the DMX USB Pro family: one universe in label 6 messages
    Open,    // an Open DMX cable: one universe as raw DMX512 made by the bridge
    Dual,    // a widget of the Pro protocol with two outputs: both universes, in labels 100 and 101
};

// One interface named by --usb; with an empty serial number, the first attached interface (device
// 0 of the driver's listing) in the bridge's own stream, as without --usb.
struct UsbInterfaceSetting {
    std::string serial;
    UsbKind kind = UsbKind::Lumeto;
    int universe = 0;  // 1 or 2 for Pro and Open; 0 for Lumeto and Dual, which take both

    bool operator==(const UsbInterfaceSetting&) const = default;
};

// The first attached interface, as driven without --usb.
inline const UsbInterfaceSetting FirstAttachedInterface{};

// "lumeto", "pro", "open", "dual".
std::string_view UsbKindName(UsbKind kind);
// Pro and Open carry one universe, chosen per interface; Lumeto and Dual carry both.
bool TakesOneUniverse(UsbKind kind);
std::optional<UsbKind> UsbKindNamed(std::string_view name);

// The kind that an interface's USB product description suggests, where it is a known one.
std::optional<UsbKind> SuggestedUsbKind(std::string_view description);

struct ListedUsbInterface {
    std::string serial;
    std::string description;
};

// The lines of --usb-list: index, serial, description and the suggested kind, one interface a
// line; a line saying so when there is none.
std::string UsbListText(const std::vector<ListedUsbInterface>& interfaces);
