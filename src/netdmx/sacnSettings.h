// The sACN output's settings, as the options give them: the command line, the settings file and
// the Outputs dialog fill them, and the running output takes them as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdmx/channelRanges.h"
#include "netdmx/ipv4.h"

namespace netdmx {

struct SacnSettings {
    bool on = false;
    std::array<std::uint16_t, 2> universes{1, 2};     // of universe 1 and 2: 1..63999, different
    int priority = 100;                               // 0..200
    std::vector<Ipv4> unicast;                        // empty: multicast
    bool preview = false;                             // Preview_Data option
    std::optional<std::array<std::uint8_t, 16>> cid;  // --sacn-cid, bytes in the order written
    int ttl = 64;                                     // of the multicast datagrams: how many routers they may cross
    // The synchronisation universe of both universes, 1..63999; nothing: not synchronised.
    std::optional<std::uint16_t> syncUniverse;
    // Of universe 1 and 2: the channels claimed, by per-channel priority; nothing: all of them,
    // and no per-channel priorities sent.
    std::array<std::optional<ChannelSet>, 2> claimed;
    std::vector<std::string> interfaces;  // empty: those --interface gives

    bool operator==(const SacnSettings&) const = default;
};

}  // namespace netdmx
