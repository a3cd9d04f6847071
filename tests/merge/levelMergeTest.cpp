// The merge per channel, on the first few channels of a universe: priority (with per-channel
// priorities and the highest level on ties) and HTP, with sources that source only some channels.
#include "merge/levelMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using merge::MergeMode;
using merge::MergeSource;

// A source on the first channels: its levels, how many channels it sends, its priority, and
// per-channel priorities where it sends them.
struct Given {
    std::vector<int> levels;
    std::size_t slots;
    int priority;
    std::vector<int> channelPriorities = {};
};

struct Case {
    const char* name;
    MergeMode mode;
    std::vector<Given> sources;
    std::vector<int> merged;   // the first channels; the rest must be 0 unless a source gives more
    std::vector<int> winners;  // the index of the source that wins each of them, -1 for none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

netdmx::Levels levelsOf(const std::vector<int>& values)
{
    netdmx::Levels levels{};
    for (std::size_t i = 0; i < values.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(values[i]);
    return levels;
}

class LevelMerge : public testing::TestWithParam<Case> {};

TEST_P(LevelMerge, EachChannelFromItsWinner)
{
    const Case& c = GetParam();
    std::vector<netdmx::Levels> levels;
    std::vector<std::optional<netdmx::Levels>> priorities;
    for (const Given& given : c.sources) {
        levels.push_back(levelsOf(given.levels));
        priorities.push_back(given.channelPriorities.empty() ? std::nullopt
                                                             : std::optional(levelsOf(given.channelPriorities)));
    }
    std::vector<MergeSource> sources;
    for (std::size_t i = 0; i < c.sources.size(); ++i)
        sources.push_back({&levels[i], c.sources[i].slots, static_cast<std::uint8_t>(c.sources[i].priority),
                           priorities[i] ? &*priorities[i] : nullptr});
    netdmx::Levels merged;
    merged.fill(0xAA);
    merge::MergeLevels(c.mode, sources, merged);
    merge::Winners winners{};
    merge::MergeWinners(c.mode, sources, winners);
    for (std::size_t channel = 0; channel < netdmx::UniverseSize; ++channel) {
        const int expected = channel < c.merged.size() ? c.merged[channel] : 0;
        EXPECT_EQ(merged[channel], expected) << "channel " << channel + 1;
        if (channel < c.winners.size()) {
            EXPECT_EQ(winners[channel] == merge::NoWinner ? -1 : winners[channel], c.winners[channel])
                << "channel " << channel + 1;
        }
    }
}

constexpr std::size_t All = netdmx::UniverseSize;

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelMerge,
    testing::Values(
        Case{"NoSourceIsDark", MergeMode::Priority, {}, {}, {-1, -1}},
        Case{"TheShowPlayerAlone", MergeMode::Priority, {{{10, 0, 255}, All, 100}}, {10, 0, 255}, {0, 0, 0, 0}},
        Case{"AHigherPriorityWinsEvenWithLowerLevels",
             MergeMode::Priority,
             {{{200, 200, 200}, All, 100}, {{0, 50, 255}, All, 150}},
             {0, 50, 255},
             {1, 1, 1, 1}},
        Case{"ALowerPriorityGetsNothing",
             MergeMode::Priority,
             {{{200, 0, 0}, All, 100}, {{255, 255, 255}, All, 99}},
             {200},
             {0, 0, 0}},
        Case{"EqualPrioritiesTakeTheHighestLevel",
             MergeMode::Priority,
             {{{200, 0, 30}, All, 100}, {{100, 80, 30}, All, 100}},
             {200, 80, 30},
             {0, 1, 0, 0}},
        Case{"PriorityZeroIsTheLowestNotNone",
             MergeMode::Priority,
             {{{0, 7}, All, 0}, {{5}, 1, 0}},
             {5, 7},
             {1, 0, 0}},
        Case{"OnlyTheChannelsASourceSends",
             MergeMode::Priority,
             {{{10, 10, 10, 10}, All, 100}, {{90, 90, 90, 90}, 2, 150}},
             {90, 90, 10, 10},
             {1, 1, 0, 0}},
        // A console claims channels 2 and 3 above the show player, leaves channel 1 (0: not
        // sourced) and channel 4 to it (below its priority).
        Case{"PerChannelPrioritiesWhereTheConsoleSendsThem",
             MergeMode::Priority,
             {{{10, 10, 10, 10}, All, 100}, {{255, 0, 90, 255}, All, 150, {0, 150, 120, 50}}},
             {10, 0, 90, 10},
             {0, 1, 1, 0}},
        Case{"PerChannelPrioritiesTieOnTheHighestLevel",
             MergeMode::Priority,
             {{{10, 10}, All, 100}, {{20, 5}, All, 200, {100, 100}}},
             {20, 10},
             {1, 0}},
        Case{"PerChannelPrioritiesOnlyWhereItSendsLevels",
             MergeMode::Priority,
             {{{10, 10, 10}, All, 100}, {{90}, 1, 100, {200, 200, 200}}},
             {90, 10, 10},
             {1, 0, 0}},
        Case{"AChannelNoSourceSendsIsDark",
             MergeMode::Priority,
             {{{40, 40}, 2, 100}, {{90, 90, 90}, 3, 150, {0, 0, 150}}},
             {40, 40, 90},
             {0, 0, 1, -1}},
        Case{"HtpTakesTheHighestLevelWhateverThePriority",
             MergeMode::Htp,
             {{{200, 0, 30}, All, 200}, {{100, 80, 30}, All, 0}},
             {200, 80, 30},
             {0, 1, 0, 0}},
        Case{"HtpOnlyOfTheChannelsSourced",
             MergeMode::Htp,
             {{{10, 10, 10}, All, 100}, {{255, 255, 255}, 2, 100, {0, 100}}},
             {10, 255, 10},
             {0, 1, 0}},
        // The example of docs/sources.md: the show player at 100, console A at 150 with
        // per-channel priorities, console B by Art-Net at 100.
        Case{"TheWorkedExampleOfTheDocs",
             MergeMode::Priority,
             {{{255, 128, 0, 60, 200}, All, 100},
              {{0, 255, 40, 0, 0}, All, 150, {0, 150, 150, 150, 0}},
              {{100, 100, 100, 100, 255}, 5, 100}},
             {255, 255, 40, 0, 255},
             {0, 1, 1, 1, 2, 0}},
        Case{"TheWorkedExampleOfTheDocsByHtp",
             MergeMode::Htp,
             {{{255, 128, 0, 60, 200}, All, 100},
              {{0, 255, 40, 0, 0}, All, 150, {0, 150, 150, 150, 0}},
              {{100, 100, 100, 100, 255}, 5, 100}},
             {255, 255, 100, 100, 255},
             {0, 1, 2, 2, 2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
