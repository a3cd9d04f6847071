#include "merge/levelMerge.h"

#include <algorithm>

namespace merge {

namespace {

constexpr std::uint8_t MaximumPriority = 200;

// A channel's standing in the merge as one number, higher wins, 0 for not sourced: by priority,
// then level (priority mode), or by level alone (HTP). A priority of 0 per channel is not sourced.
using Key = std::uint16_t;
using Keys = std::array<Key, netdmx::UniverseSize>;

Key keyOf(MergeMode mode, std::uint8_t priority, std::uint8_t level)
{
    if (mode == MergeMode::Htp)
        return static_cast<Key>(level + 1);
    return static_cast<Key>((std::min(priority, MaximumPriority) + 1) << 8 | level);
}

std::uint8_t levelOf(MergeMode mode, Key key)
{
    if (mode == MergeMode::Htp)
        return static_cast<std::uint8_t>(key == 0 ? 0 : key - 1);
    return static_cast<std::uint8_t>(key & 0xFF);
}

// Calls fold(channel, key) for each channel that `source` sources.
template <typename Fold>
void forEachSourced(MergeMode mode, const MergeSource& source, Fold fold)
{
    const netdmx::Levels& levels = *source.levels;
    const std::size_t slots = std::min(source.slots, netdmx::UniverseSize);
    if (source.channelPriorities == nullptr) {
        for (std::size_t c = 0; c < slots; ++c)
            fold(c, keyOf(mode, source.priority, levels[c]));
        return;
    }
    const netdmx::Levels& priorities = *source.channelPriorities;
    for (std::size_t c = 0; c < slots; ++c)
        fold(c, priorities[c] == 0 ? Key{0} : keyOf(mode, priorities[c], levels[c]));
}

}  // namespace

void MergeLevels(MergeMode mode, std::span<const MergeSource> sources, netdmx::Levels& merged)
{
    Keys best{};
    for (const MergeSource& source : sources)
        forEachSourced(mode, source, [&best](std::size_t c, Key key) { best[c] = std::max(best[c], key); });
    for (std::size_t c = 0; c < best.size(); ++c)
        merged[c] = levelOf(mode, best[c]);
}

void MergeWinners(MergeMode mode, std::span<const MergeSource> sources, Winners& winners)
{
    Keys best{};
    winners.fill(NoWinner);
    for (std::size_t i = 0; i < sources.size() && i < NoWinner; ++i)
        forEachSourced(mode, sources[i], [&](std::size_t c, Key key) {
            if (key > best[c]) {
                best[c] = key;
                winners[c] = static_cast<std::uint8_t>(i);
            }
        });
}

}  // namespace merge
