// The Art-Net output's settings, as the options give them: the command line, the settings file
// and the Outputs dialog fill them, and the running output takes them as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "netdmx/ipv4.h"

namespace netdmx {

struct ArtnetSettings {
    bool on = false;
    std::array<std::uint16_t, 2> portAddresses{0, 1};  // of universe 1 and 2: 0..32767, different
    std::vector<Ipv4> unicast;                         // these nodes only: no discovery
    bool broadcast = false;                            // the subnet's broadcast address: no discovery
    bool sendOnly = false;  // with unicast or broadcast: no port 6454, no polls, no answers
    bool sync = false;      // ArtSync after the ArtDmx of each wake that unicasts them
    std::vector<std::string> interfaces;  // empty: those --interface gives

    bool operator==(const ArtnetSettings&) const = default;
};

}  // namespace netdmx
