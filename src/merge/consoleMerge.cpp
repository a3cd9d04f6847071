/*
 * Joins the show player's frame and the table's live sources into one list per universe, which
 * then decides either the merged levels or how many channels each source wins. Both public
 * functions build that list through gather, so the shares describe the same contest as the merge.
 * The list holds pointers into the table and the show player's levels, so neither may change while
 * a call runs.
 */
#include "merge/consoleMerge.h"

#include <algorithm>
#include <span>

namespace merge {

namespace {

// The show player first, then the table's sources; their count.
using Sources = std::array<MergeSource, 1 + SourceTable::MaxMergeSources>;

std::size_t gather(const MergeRule& rule, const netdmx::Levels* show, const SourceTable& table, int universe,
                   Sources& sources)
{
    std::size_t count = 0;
    if (show != nullptr)
        sources[count++] = {show, netdmx::UniverseSize, rule.showPriority, nullptr};
    // The array has one place more than the table can fill, so this span of MaxMergeSources fits
    // whether it starts at index 0 or 1.
    const std::span<MergeSource, SourceTable::MaxMergeSources> rest(sources.data() + count,
                                                                    SourceTable::MaxMergeSources);
    return count + table.mergeSources(universe, rest);
}

}  // namespace

void MergeUniverse(const MergeRule& rule, const netdmx::Levels* show, const SourceTable& table, int universe,
                   netdmx::Levels& merged)
{
    Sources sources;
    const std::size_t count = gather(rule, show, table, universe, sources);
    MergeLevels(rule.mode, std::span(sources.data(), count), merged);
}

MergeShares SharesOf(const MergeRule& rule, const std::array<const netdmx::Levels*, 2>& show, const SourceTable& table)
{
    MergeShares shares;
    for (const int universe : {0, 1}) {
        Sources sources;
        const std::size_t count = gather(rule, show[std::size_t(universe)], table, universe, sources);
        std::array<const InputSourceInfo*, SourceTable::MaxMergeSources> infos{};
        table.mergeSourceInfos(universe, infos);
        Winners winners;
        MergeWinners(rule.mode, std::span(sources.data(), count), winners);
        std::array<std::size_t, 1 + SourceTable::MaxMergeSources> won{};
        for (const std::uint8_t winner : winners)
            if (winner != NoWinner)
                ++won[winner];
        // With a show player, its index is 0 and the table's sources start at 1, while infos
        // starts at 0: sources[1] belongs to infos[0]. Without one the two run in step.
        const std::size_t first = show[std::size_t(universe)] != nullptr ? 1 : 0;
        if (first == 1)
            shares.showPlayer[std::size_t(universe)] = won[0];
        for (std::size_t i = first; i < count; ++i)
            shares.sources.push_back({*infos[i - first], won[i], sources[i].channelPriorities != nullptr});
    }
    // The live sources that give no levels yet (per-channel priorities alone) hold nothing.
    for (const InputSourceInfo& live : table.liveSources()) {
        // The universe is part of the comparison because one console can feed both universes and
        // is then two entries.
        const bool listed = std::any_of(shares.sources.begin(), shares.sources.end(), [&](const HeldChannels& held) {
            return held.source.protocol == live.protocol && held.source.universe == live.universe
                   && held.source.cid == live.cid && held.source.address == live.address;
        });
        if (!listed)
            shares.sources.push_back({live, 0, false});
    }
    return shares;
}

}  // namespace merge
