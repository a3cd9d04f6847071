// The show player's levels merged with the consoles' as the outputs get them: by priority (the
// show player's own, per-channel priorities where a console sends them, the highest level on
// ties) or by the highest level, before and after the show player's first frame, and who holds
// how many channels.
#include "merge/consoleMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "netdmx/artDmxBytes.h"
#include "netdmx/dottedQuad.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnSlots.h"

namespace {

using namespace std::chrono_literals;
using merge::MergeMode;
using merge::SourceTable;
using Bytes = std::vector<std::uint8_t>;

netdmx::Levels levelsOf(const std::vector<int>& values)
{
    netdmx::Levels levels{};
    for (std::size_t i = 0; i < values.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(values[i]);
    return levels;
}

// A console on the show's universe 1: sACN on universe 7 (its levels, and per-channel
// priorities where given), or Art-Net on Port-Address 0.
struct Console {
    bool artnet = false;
    std::vector<int> levels;  // the channels it sends
    std::uint8_t priority = 100;
    std::vector<int> channelPriorities = {};
};

struct Case {
    const char* name;
    std::optional<std::vector<int>> show;  // nothing: no frame yet
    std::vector<Console> consoles;
    std::vector<int> merged;  // the first channels
    MergeMode mode = MergeMode::Priority;
    std::uint8_t showPriority = 100;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A table past its sampling period, holding `consoles`.
class Consoles {
public:
    explicit Consoles(const std::vector<Console>& consoles) : table_(setup(), Start)
    {
        table_.expire(Start + SourceTable::SamplingPeriod);
        std::uint8_t cid = 1;
        for (const Console& console : consoles) {
            const auto now = Start + SourceTable::SamplingPeriod;
            if (console.artnet) {
                const netdmx::Ipv4 from = address(198, 18, 1, cid++);
                table_.artDmx(ArtDmxOfLength(levelsOf(console.levels), 0, console.levels.size()), from, now);
                continue;
            }
            netdmx::SacnDataHeader header;
            header.cid = netdmx::Uuid{cid++};
            header.priority = console.priority;
            header.universe = 7;
            const auto send = [&](const std::vector<int>& slots, std::uint8_t startCode) {
                const netdmx::SacnDataPacket packet = netdmx::EncodeSacnData(header, levelsOf(slots), startCode);
                table_.sacnDatagram(WithSacnSlots(Bytes(packet.begin(), packet.end()), slots.size()), now);
                ++header.sequence;
            };
            send(console.levels, netdmx::SacnLevelsStartCode);
            if (!console.channelPriorities.empty())
                send(console.channelPriorities, netdmx::SacnPrioritiesStartCode);
        }
    }
    SourceTable& table() { return table_; }

    static constexpr auto Start = SourceTable::Clock::time_point{} + 1h;

private:
    static merge::InputSetup setup()
    {
        merge::InputSetup s;
        s.sacnUniverses = {{7, 8}};
        s.artnetPortAddresses = {{0, 1}};
        return s;
    }
    SourceTable table_;
};

class ConsoleMerge : public testing::TestWithParam<Case> {};

TEST_P(ConsoleMerge, EachChannelFromItsWinner)
{
    const Case& c = GetParam();
    Consoles consoles(c.consoles);
    const std::optional<netdmx::Levels> show = c.show ? std::optional(levelsOf(*c.show)) : std::nullopt;
    netdmx::Levels merged;
    merged.fill(0xAA);
    merge::MergeUniverse({c.mode, c.showPriority}, show ? &*show : nullptr, consoles.table(), 0, merged);
    for (std::size_t i = 0; i < c.merged.size(); ++i)
        EXPECT_EQ(merged[i], c.merged[i]) << "channel " << i + 1;
    for (std::size_t i = c.merged.size(); i < merged.size(); ++i)
        ASSERT_EQ(merged[i], show ? (*show)[i] : 0) << "channel " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Merges, ConsoleMerge,
    testing::Values(
        Case{"NoSourceAllDark", std::nullopt, {}, {0, 0}},
        // Before its first frame the show player sources nothing: a console of lower priority shows.
        Case{"TheConsoleAloneBeforeTheShowPlayersFirstFrame", std::nullopt, {{.levels = {10, 20}, .priority = 50}},
             {10, 20, 0}},
        Case{"TheShowPlayerOverAConsoleOfLowerPriority", std::vector<int>{1, 2, 3},
             {{.levels = {200, 200}, .priority = 50}}, {1, 2, 3}},
        // A console of higher priority wins the channels it sends, dark ones too.
        Case{"AConsoleOfHigherPriorityWinsItsChannels", std::vector<int>{1, 2, 3},
             {{.levels = {0, 9}, .priority = 150}}, {0, 9, 3}},
        Case{"OfEqualPrioritiesTheHighestLevel", std::vector<int>{50, 50}, {{.artnet = true, .levels = {10, 90}}},
             {50, 90}},
        Case{"TheShowPlayersOwnPriority", std::vector<int>{50, 50, 50}, {{.artnet = true, .levels = {10, 90}}},
             {10, 90, 50}, MergeMode::Priority, 50},
        Case{"PerChannelPrioritiesZeroLeavesTheChannel", std::vector<int>{7, 7, 7},
             {{.levels = {1, 2, 3}, .priority = 100, .channelPriorities = {0, 150, 50}}}, {7, 2, 7}},
        Case{"HtpTheHighestLevelWhateverThePriority", std::vector<int>{50, 50, 50},
             {{.levels = {10, 90}, .priority = 200}, {.artnet = true, .levels = {60}}}, {60, 90, 50}, MergeMode::Htp},
        // The example of docs/sources.md.
        Case{"TheWorkedExampleByPriority", std::vector<int>{255, 128, 0, 60, 200},
             {{.levels = {0, 255, 40, 0, 0}, .priority = 150, .channelPriorities = {0, 150, 150, 150, 0}},
              {.artnet = true, .levels = {100, 100, 100, 100, 255}}},
             {255, 255, 40, 0, 255}},
        Case{"TheWorkedExampleByHtp", std::vector<int>{255, 128, 0, 60, 200},
             {{.levels = {0, 255, 40, 0, 0}, .priority = 150, .channelPriorities = {0, 150, 150, 150, 0}},
              {.artnet = true, .levels = {100, 100, 100, 100, 255}}},
             {255, 255, 100, 100, 255}, MergeMode::Htp}),
    [](const auto& info) { return std::string(info.param.name); });

// A console that goes gives its channels back at once: to the show player, or to none.
TEST(ConsoleMerge, AConsoleThatGoesGivesItsChannelsBack)
{
    Consoles consoles({{.levels = {200, 200}, .priority = 150}});
    const netdmx::Levels show = levelsOf({1, 2, 3});
    netdmx::Levels merged{};
    merge::MergeUniverse({}, &show, consoles.table(), 0, merged);
    EXPECT_EQ(merged[0], 200);
    const auto update = consoles.table().expire(Consoles::Start + SourceTable::SamplingPeriod + SourceTable::SacnTimeout);
    EXPECT_EQ(update.remerge, (std::array<bool, 2>{true, false}));
    merge::MergeUniverse({}, &show, consoles.table(), 0, merged);
    EXPECT_EQ(merged, show);
    merge::MergeUniverse({}, nullptr, consoles.table(), 0, merged);
    EXPECT_EQ(merged, netdmx::Levels{});
}

// Who holds how many channels: the example of docs/sources.md, and a source that holds none.
TEST(ConsoleMerge, SaysHowManyChannelsEachSourceHolds)
{
    Consoles consoles({{.levels = {0, 255, 40, 0, 0}, .priority = 150, .channelPriorities = {0, 150, 150, 150, 0}},
                       {.artnet = true, .levels = {100, 100, 100, 100, 255}},
                       {.levels = {1}, .priority = 10}});
    const netdmx::Levels show = levelsOf({255, 128, 0, 60, 200});
    const merge::MergeShares shares = merge::SharesOf({}, {&show, &show}, consoles.table());
    EXPECT_EQ(shares.showPlayer, (std::array<std::size_t, 2>{508, 512}));
    ASSERT_EQ(shares.sources.size(), 3u);
    EXPECT_EQ(shares.sources[0].source.cid[0], 1);
    EXPECT_EQ(shares.sources[0].channels, 3u);
    EXPECT_TRUE(shares.sources[0].channelPriorities);
    EXPECT_EQ(shares.sources[1].source.cid[0], 3);
    EXPECT_EQ(shares.sources[1].channels, 0u);
    EXPECT_EQ(shares.sources[2].source.protocol, merge::InputProtocol::Artnet);
    EXPECT_EQ(shares.sources[2].channels, 1u);
    const merge::MergeShares alone = merge::SharesOf({}, {nullptr, nullptr}, consoles.table());
    EXPECT_EQ(alone.showPlayer, (std::array<std::size_t, 2>{0, 0}));
    EXPECT_EQ(alone.sources[0].channels + alone.sources[1].channels + alone.sources[2].channels, 5u);
}

}  // namespace
