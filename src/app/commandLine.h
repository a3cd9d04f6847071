// The bridge's command line: the network DMX outputs it switches on and the USB interfaces it drives. Started without options the
// bridge runs as it always has (both outputs off).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdmx/ipv4.h"
#include "output/usbKind.h"

struct SacnSettings {
    bool on = false;
    std::array<std::uint16_t, 2> universes{1, 2};     // 1..63999, different
    int priority = 100;                               // 0..200
    std::vector<netdmx::Ipv4> unicast;                // empty: multicast
    bool preview = false;                             // Preview_Data option
    std::optional<std::array<std::uint8_t, 16>> cid;  // --sacn-cid, bytes in the order written
};

struct ArtnetSettings {
    bool on = false;
    std::array<std::uint16_t, 2> portAddresses{0, 1};  // 0..32767, different
    std::vector<netdmx::Ipv4> unicast;                 // discovery off when not empty
    bool broadcast = false;                            // directed broadcast of the interface
    bool sendOnly = false;  // no port 6454, no polls, no answers; with unicast or broadcast only
};

// Without interfaces named, device 0 of the FTDI list gets the bridge's own stream, as always.
struct UsbSettings {
    std::vector<UsbInterfaceSetting> interfaces;  // --usb: only these are opened
    int openRate = 40;                            // --usb-rate: frames a second of Open cables, 1..44
    bool list = false;                            // --usb-list: print the attached interfaces and end
};

struct BridgeOptions {
    SacnSettings sacn;
    ArtnetSettings artnet;
    std::string interface;  // empty: the address that "Addr This PC" shows
    std::optional<int> networkHold;  // seconds without a frame that stop sACN and Art-Net; 1..86400
    UsbSettings usb;
};

struct CommandLineResult {
    enum class Action { Run, Exit } action;
    int exitCode = 0;       // for Exit: 0 (--help, --version) or 2 (wrong use)
    std::string output;     // for --help / --version (to standard output)
    std::string error;      // for wrong use: one line saying what is wrong, then the usage
    BridgeOptions options;  // for Run
};

// Reads argv[1..argc-1]. Touches nothing: the caller acts on the result.
CommandLineResult ParseCommandLine(int argc, const char* const* argv);
