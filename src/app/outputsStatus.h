// What the running outputs say of themselves, as the Outputs dialog shows it beside each one: a
// snapshot that the outputs' owner fills (the outputs run on threads of their own, so it hands
// over a copy) and the dialog reads once a second on the GUI thread. Plain data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/usbKind.h"
#include "output/usbProtocol.h"

// sACN or Art-Net on one interface.
struct NetworkLinkStatus {
    enum class State {
        Sending,     // packets go out
        Waiting,     // for its interface: absent, down or without an address
        Failing,     // sends fail; lastError says why
        FirstFrame,  // ready, but the show player's first frame has not come: no levels go out
        Held,        // ready, but no frame has come for the hold time: no levels go out
    };
    std::string interfaceName;  // as the options give it (name or address); empty: the default one
    std::string address;    // the local address it sends from, dotted; empty while it has none
    State state = State::Waiting;
    std::string lastError;  // the last failure, as its log line says it
    double packetsPerSecond = 0;
    std::uint64_t packetsSent = 0;                  // datagrams sent on it since the output started
    std::array<std::uint64_t, 2> universePackets{};  // of those, the data packets of universe 1 and 2
    int nodes = 0;                                  // Art-Net nodes found on it
};

// A node that Art-Net discovery has found.
struct ArtnetNodeStatus {
    std::string address;  // dotted
    std::string shortName;
    std::string longName;
    std::vector<std::uint16_t> portAddresses;  // of its outputs
};

// A USB DMX interface: one named by serial number, or the first attached one.
struct UsbInterfaceStatus {
    std::string serial;
    bool open = false;      // false: missing (not attached, or it cannot be opened)
    std::string lastError;  // why it is not open, where known
    UsbKind kind = UsbKind::Lumeto;
    UsbWriteCounts counts{};  // the driver's writes to it since its output started
};

// A console that sends an input universe, live or lost (silent for its timeout, or ended).
struct ConsoleSourceStatus {
    std::string protocol;   // "sACN" or "Art-Net"
    std::string name;       // sACN's source name; empty for Art-Net
    std::string id;         // the CID, or the address, dotted
    std::uint16_t inputUniverse = 0;  // its sACN universe or Art-Net Port-Address
    int universe = 1;       // the show's universe it feeds: 1 or 2
    int priority = 0;       // sACN: its packets'; Art-Net: the input priority
    bool channelPriorities = false;  // it sends per-channel priorities
    bool live = false;
    std::size_t channels = 0;  // the channels it wins in the merge now
};

struct OutputsStatus {
    std::vector<NetworkLinkStatus> sacn;    // one per interface; empty while sACN is off
    std::vector<NetworkLinkStatus> artnet;  // likewise
    std::vector<ArtnetNodeStatus> nodes;    // found by Art-Net's discovery
    std::vector<UsbInterfaceStatus> usb;    // one per interface named
    // The first attached interface while none is named and one is attached: its serial number
    // as the window's area shows it.
    std::optional<UsbInterfaceStatus> firstAttachedUsb;
    std::vector<ConsoleSourceStatus> consoles;  // the live ones first; empty while no input is on
};
