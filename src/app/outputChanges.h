// Which outputs a change of the options concerns: the network outputs, one per protocol and
// interface, and the USB interfaces named, one per serial number. An output whose settings stay
// the same keeps running untouched; the others are stopped, started, or both. Pure.
#pragma once

#include <compare>
#include <string>
#include <vector>

#include "app/commandLine.h"

// One output as the options name it.
struct OutputKey {
    enum class Kind { Sacn, Artnet, Usb };
    Kind kind;
    // The interface as named, empty for the one "Addr This PC" shows; for Usb the serial number.
    std::string where;

    auto operator<=>(const OutputKey&) const = default;
};

// "sACN on eth1", "Art-Net on this PC's address", "USB EN123456".
std::string OutputKeyText(const OutputKey& key);

// The interfaces that sACN or Art-Net sends on: those of its own option, else --interface's,
// else one empty name (the one "Addr This PC" shows). Empty when the protocol is off.
std::vector<std::string> SacnInterfaces(const BridgeOptions& options);
std::vector<std::string> ArtnetInterfaces(const BridgeOptions& options);

// More than one interface among those of sACN and Art-Net: then each network output names its
// interface in its lines and takes only what came in on it.
bool SeveralInterfaces(const BridgeOptions& options);

// Every output that `options` run, sACN first, then Art-Net, then USB, each in the options' order.
std::vector<OutputKey> OutputsOf(const BridgeOptions& options);

// Whether sACN or Art-Net (`kind`) runs with the same settings in `after` as in `before`, its
// interfaces apart: then its output goes on, and only the cards it sends on may change.
bool SameNetworkSettings(OutputKey::Kind kind, const BridgeOptions& before, const BridgeOptions& after);

struct OutputChanges {
    std::vector<OutputKey> stop;   // gone, or with other settings (then also in start)
    std::vector<OutputKey> start;  // new, or with other settings
    bool empty() const { return stop.empty() && start.empty(); }
};

// What running `after` in place of `before` takes. sACN's settings are those of its options but
// its interfaces, the network hold and whether there are several interfaces; likewise Art-Net's;
// a USB interface's are its kind and universe, and for an Open cable the rate.
OutputChanges ChangedOutputs(const BridgeOptions& before, const BridgeOptions& after);
