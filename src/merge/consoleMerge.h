// The show player's levels merged with the consoles' live inputs, universe by universe, and
// which of them holds how many channels. Pure: the caller owns the table and the show player's
// levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "merge/levelMerge.h"
#include "merge/sourceTable.h"
#include "netdmx/levels.h"

namespace merge {

// How the merge is made, beside its sources.
struct MergeRule {
    MergeMode mode = MergeMode::Priority;
    std::uint8_t showPriority = 100;  // 0..200
};

// Universe `universe` (0 or 1) of the show player's levels `show` and of the table's live
// sources, into `merged`. `show` null: no frame of the show player yet, which then sources
// nothing; once its first frame has come, it sources all 512 channels.
void MergeUniverse(const MergeRule& rule, const netdmx::Levels* show, const SourceTable& table, int universe,
                   netdmx::Levels& merged);

// A live source and the channels it wins now.
struct HeldChannels {
    InputSourceInfo source;
    std::size_t channels = 0;
    bool channelPriorities = false;  // it sends per-channel priorities (sACN's 0xDD)
};
struct MergeShares {
    std::array<std::size_t, 2> showPlayer{};  // the show player's channels of universe 1 and 2
    std::vector<HeldChannels> sources;         // every live source, universe 1's first
};
// Who wins how many channels of both universes, as MergeUniverse makes them.
MergeShares SharesOf(const MergeRule& rule, const std::array<const netdmx::Levels*, 2>& show, const SourceTable& table);

}  // namespace merge
