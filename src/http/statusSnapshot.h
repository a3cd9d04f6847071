// What the status page, /api/status and /metrics show: a copy of the bridge's state that its
// owner makes under a short lock whenever the server asks, and the switch of the two outputs
// that the window's check boxes switch. Plain data: the server reads nothing of the bridge else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace http {

// A TCP or UDP listener of the show players' frames.
struct ListenerState {
    std::string protocol;  // "tcp" or "udp"
    int port = 0;
    bool enabled = false;
    int connections = 0;  // TCP: open now; UDP: 0
};

// One show player, by protocol and address, since its first frame.
struct ShowPlayerState {
    std::string protocol;  // "tcp" or "udp"
    std::string address;   // dotted
    std::uint64_t frames = 0;        // whole messages or fresh datagrams received
    std::uint64_t badChecksums = 0;  // of those, with a checksum that does not match
    std::uint64_t acknowledged = 0;  // acknowledgements sent
    double framesPerSecond = 0;
    double lastFrameAgeSeconds = 0;
};

// sACN or Art-Net on one interface.
struct NetworkLinkState {
    std::string protocol;       // "sacn" or "artnet"
    std::string interfaceName;  // as the options give it; empty: the default one
    std::string address;        // the address it sends from; empty while it has none
    std::string state;          // "sending", "waiting", "first-frame", "held" or "failing"
    std::string lastError;
    double packetsPerSecond = 0;
    std::optional<std::uint64_t> packetsSent;  // datagrams sent since it started, where counted
    std::array<std::uint64_t, 2> universePackets{};  // of those, the data packets of each universe
    std::array<std::uint16_t, 2> universes{};  // sACN universes or Art-Net Port-Addresses
    int nodes = 0;                             // Art-Net nodes found on this interface
};

struct ArtnetNodeState {
    std::string address;
    std::string shortName;
    std::string longName;
    std::vector<std::uint16_t> portAddresses;
};

// A USB interface: the first attached one that the window drives, or one named by serial.
struct UsbInterfaceState {
    std::string serial;
    std::string kind;  // "lumeto", "pro", "open" or "dual"
    bool open = false;
    std::string lastError;
    std::uint64_t writes = 0;    // the driver's writes to it since its output started
    std::uint64_t failures = 0;  // of those, the ones that failed
};

struct OutputsState {
    bool ftdi = true;   // "on FTDI" is checked
    bool map3d = true;  // "on Map 3D" is checked
    bool previewReady = false;  // the preview's regions are set up
    int usbAttached = 0;        // FTDI interfaces attached, as the window counts them
    std::vector<UsbInterfaceState> usb;
    std::vector<NetworkLinkState> network;
    std::vector<ArtnetNodeState> nodes;
};

// A console's source of levels that the bridge takes in: sACN by its CID, Art-Net by its address.
struct InputSourceState {
    std::string protocol;  // "sacn" or "artnet"
    std::string name;      // sACN's source name; empty for Art-Net
    std::string cid;       // sACN: 8-4-4-4-12 hexadecimal digits; empty for Art-Net
    std::string address;   // dotted; empty where not known
    int universe = 0;      // the sACN universe or Art-Net Port-Address it sends
    int feeds = 1;         // the bridge's universe, 1 or 2, that it feeds
    int priority = 0;      // sACN: its packets'; Art-Net: the input's
    bool live = false;     // counts in the merge now
    int channelsHeld = 0;  // channels whose level it gives now
};

struct StatusSnapshot {
    std::string version;
    double uptimeSeconds = 0;
    std::vector<ListenerState> listeners;
    std::vector<ShowPlayerState> showPlayers;
    std::array<std::uint8_t, 1024> levels{};  // universe 1, then universe 2
    OutputsState outputs;
    std::vector<InputSourceState> inputSources;  // none while the bridge takes no consoles' levels in
};

// What POST /api/outputs asks: each output given is switched, the other stays as it is.
struct OutputsSwitch {
    std::optional<bool> ftdi;
    std::optional<bool> map3d;
};

// Where the server gets what it shows and hands what it is asked to switch. Both are called on
// the server's threads and must return at once: the snapshot is a copy taken under a short
// lock, the switch is handed to the window's thread without waiting for it.
struct StatusSources {
    std::function<StatusSnapshot()> snapshot;
    std::function<void(const OutputsSwitch&)> switchOutputs;
};

}  // namespace http
