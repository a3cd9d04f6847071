// What the Outputs dialog shows of the outputs while they run, as OutputsControl::status() fills
// it on the GUI thread (once a second is enough: each output publishes a few times a second).
#pragma once

#include <string>
#include <vector>

#include "netdmx/nodeTable.h"

struct NetworkOutputStatus {
    enum class Protocol { Sacn, Artnet };
    enum class State {
        Waiting,  // for its interface to appear
        Sending,  // its socket is open and its last send worked (or none was due yet)
        Failing,  // its sends fail, or it has no socket: `error` says why
    };
    Protocol protocol = Protocol::Sacn;
    std::string interface;      // as named; empty: the address "Addr This PC" shows
    State state = State::Waiting;
    std::string interfaceText;  // once found: "eth1 (198.18.0.1)"
    std::string error;
    int packetsPerSecond = 0;
    std::vector<netdmx::ArtNodeSeen> nodes;  // Art-Net: the nodes found, or those given
};

struct UsbOutputStatus {
    std::string serial;
    std::string name;  // "USB EN123456 (pro, universe 1)", as the log names it
    bool open = false;  // false: missing (not attached, or lost and looked for)
};

struct OutputsStatus {
    std::vector<NetworkOutputStatus> network;  // sACN first, each in the options' order of interfaces
    std::vector<UsbOutputStatus> usb;          // the interfaces named, in the options' order
    // Without interfaces named: whether the window's device cycle holds the first FTDI interface.
    bool firstUsbOpen = false;
    bool applying = false;  // options given to apply() are still being applied
};
