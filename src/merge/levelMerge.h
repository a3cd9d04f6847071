// The levels of one universe merged per channel from several sources: the show player's current
// frame and the consoles' live inputs. Pure: no sockets, no clocks, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "netdmx/levels.h"

namespace merge {

enum class MergeMode {
    Priority,  // the highest priority wins the channel; of equal priorities, the highest level
    Htp,       // the highest level of every source
};

// What one source gives a universe. It sources channels 1..slots, each at `priority`, or, where
// it sends per-channel priorities, at its own priority per channel, 0 meaning not sourced.
struct MergeSource {
    const netdmx::Levels* levels = nullptr;
    std::size_t slots = netdmx::UniverseSize;
    std::uint8_t priority = 100;                          // 0..200
    const netdmx::Levels* channelPriorities = nullptr;   // nullptr: `priority` for every channel
};

// The merged levels; a channel that no source sources is 0.
void MergeLevels(MergeMode mode, std::span<const MergeSource> sources, netdmx::Levels& merged);

// Which source wins each channel, as its index in `sources`: the one whose level MergeLevels takes
// (the first of equals); NoWinner where no source sources the channel.
constexpr std::uint8_t NoWinner = 0xFF;
using Winners = std::array<std::uint8_t, netdmx::UniverseSize>;
void MergeWinners(MergeMode mode, std::span<const MergeSource> sources, Winners& winners);

}  // namespace merge
