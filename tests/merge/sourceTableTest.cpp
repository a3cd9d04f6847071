// The consoles' sources, packet by packet on a clock of the test's own: when each counts in the
// merge (after the sampling period, from its first packet, until its timeout or its end), what is
// never an input, when the merge must be made again, and the bounds against a flood.
#include "merge/sourceTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "netdmx/artDmxBytes.h"
#include "netdmx/dottedQuad.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnSlots.h"

namespace {

using namespace std::chrono_literals;
using merge::InputChange;
using merge::SourceTable;
using Kind = InputChange::Kind;
using Bytes = std::vector<std::uint8_t>;

// Setup gives this CID byte to the table as its own, so a packet bearing it must be dropped as the
// program hearing itself. The consoles in these tests use 1 to 199, below 0xEE (238), so none is
// taken for the program by accident.
constexpr std::uint8_t OwnCid = 0xEE;
// Handed to the table by ownAddresses(), not by setup(): a test that wants ArtDmx from here
// ignored must make that call first.
constexpr netdmx::Ipv4 OwnAddress = address(198, 18, 0, 1);

// The place in each pair is the show's universe: sACN 7 and Port-Address 0 feed index 0, sACN 8
// and Port-Address 1 feed index 1. sACN 9 and Port-Address 2, which the scenarios also send, feed
// neither. Art-Net gets 90, not the 100 that Sacn packets default to, so a mix-up of the two
// priorities shows in the merged levels.
merge::InputSetup setup()
{
    merge::InputSetup s;
    s.sacnUniverses = {{7, 8}};
    s.artnetPortAddresses = {{0, 1}};
    s.ownCid = netdmx::Uuid{OwnCid};
    s.artnetPriority = 90;
    return s;
}

// What arrives: an sACN packet, an ArtDmx, or nothing (a look for what has gone quiet).
struct Arrival {
    // The kind chooses which table method the step calls. The sender's address goes with Artnet
    // alone, since an sACN source is known by the CID inside its bytes.
    enum class Kind { Sacn, Artnet, Expire } kind;
    Bytes bytes = {};
    netdmx::Ipv4 from = 0;
};

// The defaults make a valid full-length levels packet, so a scenario names just what matters to
// it. The sequence does not count up by itself: a second packet from the same source needs its own
// number, or the table drops it as a repeat of 0.
struct Sacn {
    std::uint8_t source = 1;  // the CID's first byte
    std::uint16_t universe = 7;
    std::vector<int> slots = {};  // the first slots, the rest 0
    std::uint8_t priority = 100;
    std::uint8_t sequence = 0;
    std::uint8_t startCode = netdmx::SacnLevelsStartCode;
    bool preview = false;
    bool terminated = false;
    // Slots past this count are cut from the packet, so the source leaves those channels to
    // others. That differs from sending them at 0: slots {10, 10, 10} with a count of 2 claim
    // channels 1 and 2, and channel 3 stays open.
    std::size_t count = netdmx::UniverseSize;  // slots sent
};

// Takes at most a universe of values, each from 0 to 255: there is no check of the index, and the
// cast would wrap a larger number.
netdmx::Levels levelsOf(const std::vector<int>& values)
{
    netdmx::Levels levels{};
    for (std::size_t i = 0; i < values.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(values[i]);
    return levels;
}

Arrival sacn(const Sacn& p)
{
    const std::string name = "Console " + std::to_string(p.source);
    netdmx::SacnDataHeader header;
    header.cid = netdmx::Uuid{p.source};
    header.sourceName = name;
    header.priority = p.priority;
    header.sequence = p.sequence;
    header.preview = p.preview;
    header.streamTerminated = p.terminated;
    header.universe = p.universe;
    const netdmx::SacnDataPacket packet = netdmx::EncodeSacnData(header, levelsOf(p.slots), p.startCode);
    // The encoder makes a packet of full length; it is shortened afterwards to the slots the
    // console is meant to send.
    return {Arrival::Kind::Sacn, WithSacnSlots(Bytes(packet.begin(), packet.end()), p.count)};
}

// The ArtDmx bytes are built without the sender, so the address travels beside them and is given
// to the table separately, as a socket would report it.
Arrival artDmx(netdmx::Ipv4 from, std::uint16_t portAddress, std::vector<int> levels, std::size_t length = 512)
{
    return {Arrival::Kind::Artnet, ArtDmxOfLength(levelsOf(levels), portAddress, length), from};
}

Arrival look()
{
    return {Arrival::Kind::Expire};
}

// What a step leaves out is still checked for two of the fields: with no said or remerge given,
// the step must report no change and ask for no merge. An empty universe1 leaves the levels
// unchecked, and a short one checks just the channels it lists.
struct Step {
    int at;  // ms after the start
    Arrival arrival;
    std::vector<std::pair<Kind, int>> said = {};  // each change and its source's first CID byte or address' last
    std::array<bool, 2> remerge = {};
    std::vector<int> universe1 = {};  // the inputs' merge (by priority) of universe 1's first channels
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class SourceTableScenario : public testing::TestWithParam<Scenario> {};

// One table lives through all the steps of a scenario, so a step's result depends on those before
// it, and their times must not go backwards. After each step the inputs are merged without a show
// player, which shows what the table really holds as well as what it reported.
TEST_P(SourceTableScenario, EachSourceCountsWhileItLives)
{
    const auto start = SourceTable::Clock::time_point{} + 1h;
    SourceTable table(setup(), start);
    table.ownAddresses({OwnAddress});
    const auto& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto now = start + std::chrono::milliseconds(step.at);
        const merge::InputUpdate update =
            step.arrival.kind == Arrival::Kind::Sacn     ? table.sacnDatagram(step.arrival.bytes, now)
            : step.arrival.kind == Arrival::Kind::Artnet ? table.artDmx(step.arrival.bytes, step.arrival.from, now)
                                                         : table.expire(now);
        std::vector<std::pair<Kind, int>> said;
        for (const InputChange& change : update.changes)
            said.emplace_back(change.kind, change.source.protocol == merge::InputProtocol::Sacn
                                               ? change.source.cid[0]
                                               : int(change.source.address & 0xFF));
        EXPECT_EQ(said, step.said) << "step " << i;
        EXPECT_EQ(update.remerge, step.remerge) << "step " << i;
        // The table fills the front of this array and returns how many entries it used. The span
        // stops there, so the unused entries never reach the merge.
        std::array<merge::MergeSource, SourceTable::MaxMergeSources> sources;
        const std::size_t count = table.mergeSources(0, sources);
        netdmx::Levels merged{};
        merge::MergeLevels(merge::MergeMode::Priority, std::span(sources.data(), count), merged);
        for (std::size_t c = 0; c < step.universe1.size(); ++c)
            EXPECT_EQ(merged[c], step.universe1[c]) << "step " << i << ", channel " << c + 1;
    }
}

// Which of the show's two universes must be merged again, by index: First is sACN 7 or
// Port-Address 0, Second is sACN 8 or Port-Address 1.
constexpr std::array<bool, 2> First = {true, false};
constexpr std::array<bool, 2> Second = {false, true};
constexpr std::array<bool, 2> Neither = {};

// Time limits are tried from both sides, and the limit itself counts as expired: sACN last heard
// at 3000 ms lives at 5499 and is gone at 5500, Art-Net heard at 100 lives at 10099 and is gone at
// 10100. Per-channel priorities last sent at 2003 lapse at 4503, and source 1 falls back to its
// packet priority of 100, under the other's 120. For sequences, 81 after 100 is 19 behind and
// dropped, but after 101 it is 20 behind and accepted.
INSTANTIATE_TEST_SUITE_P(
    Packets, SourceTableScenario,
    testing::Values(
        // Heard in the sampling period, both go live at its end, at once: the lower one never
        // shows alone.
        Scenario{"TheSampledSourcesGoLiveTogether",
                 {{0, sacn({.source = 1, .slots = {10}, .priority = 100}), {}, Neither, {0}},
                  {300, sacn({.source = 2, .slots = {20}, .priority = 150}), {}, Neither, {0}},
                  {1499, look(), {}, Neither, {0}},
                  {1500, look(), {{Kind::Live, 1}, {Kind::Live, 2}}, First, {20}}}},
        Scenario{"AfterTheSamplingFromTheFirstPacketUntilSilentFor2500Ms",
                 {{1500, look()},
                  {2000, sacn({.slots = {10, 11}, .sequence = 1}), {{Kind::Live, 1}}, First, {10, 11}},
                  {2900, sacn({.slots = {10, 11}, .sequence = 2}), {}, Neither},  // the same levels
                  {3000, sacn({.slots = {12, 11}, .sequence = 3}), {}, First, {12, 11}},
                  {5499, look(), {}, Neither, {12, 11}},
                  {5500, look(), {{Kind::Gone, 1}}, First, {0, 0}},
                  {5600, look()}}},
        Scenario{"EndedAtOnceByItsOwnWord",
                 {{1500, look()},
                  {2000, sacn({.slots = {10}, .sequence = 1}), {{Kind::Live, 1}}, First, {10}},
                  {2100, sacn({.slots = {10}, .sequence = 2, .terminated = true}), {{Kind::Ended, 1}}, First, {0}},
                  {2101, sacn({.slots = {10}, .sequence = 3, .terminated = true})},
                  {9000, look()}}},
        Scenario{"AStartEndedInTheSamplingPeriodIsNeverLive",
                 {{0, sacn({.slots = {10}, .sequence = 1})},
                  {100, sacn({.slots = {10}, .sequence = 2, .terminated = true})},
                  {1500, look(), {}, Neither, {0}}}},
        Scenario{"NeverInputs",
                 {{1500, look()},
                  {2000, sacn({.source = 3, .slots = {10}, .preview = true})},
                  {2001, sacn({.source = OwnCid, .slots = {10}})},
                  {2002, sacn({.universe = 9, .slots = {10}})},
                  {2003, artDmx(OwnAddress, 0, {10})},
                  {2004, artDmx(address(198, 18, 1, 40), 2, {10})},
                  {2005, look(), {}, Neither, {0}}}},
        Scenario{"PacketsOutOfSequenceAreDropped",
                 {{1500, look()},
                  {2000, sacn({.slots = {10}, .sequence = 100}), {{Kind::Live, 1}}, First, {10}},
                  {2001, sacn({.slots = {99}, .sequence = 100}), {}, Neither, {10}},
                  {2002, sacn({.slots = {99}, .sequence = 81}), {}, Neither, {10}},
                  {2003, sacn({.slots = {20}, .sequence = 101}), {}, First, {20}},
                  {2004, sacn({.slots = {30}, .sequence = 81}), {}, First, {30}},  // 20 behind: a new start
                  {2005, sacn({.slots = {40}, .sequence = 82, .terminated = true}), {{Kind::Ended, 1}}, First, {0}}}},
        Scenario{"TheChannelsItSendsOnly",
                 {{1500, look()},
                  {2000, sacn({.source = 1, .slots = {10, 10, 10}, .priority = 150, .count = 2}), {{Kind::Live, 1}},
                   First, {10, 10, 0}},
                  {2001, sacn({.source = 2, .slots = {5, 5, 5}, .priority = 100, .count = 3}), {{Kind::Live, 2}}, First,
                   {10, 10, 5}},
                  {2002, artDmx(address(198, 18, 1, 40), 0, {0, 0, 0, 200}, 4), {{Kind::Live, 40}}, First,
                   {10, 10, 5, 200}}}},
        // Per-channel priorities replace the packet's where they come, 0 leaving the channel, and
        // go when none has come for 2.5 s while the levels still do.
        Scenario{"PerChannelPrioritiesKeptWhileTheyCome",
                 {{1500, look()},
                  {2000, sacn({.source = 2, .slots = {50, 50, 50}, .priority = 120}), {{Kind::Live, 2}}, First,
                   {50, 50, 50}},
                  {2001, sacn({.source = 1, .slots = {10, 20, 30}, .priority = 100, .sequence = 1}), {{Kind::Live, 1}},
                   First, {50, 50, 50}},
                  {2002,
                   sacn({.source = 1, .slots = {0, 200, 130}, .priority = 100, .sequence = 2,
                         .startCode = netdmx::SacnPrioritiesStartCode}),
                   {}, First, {50, 20, 30}},
                  {2003,
                   sacn({.source = 1, .slots = {0, 200, 130}, .sequence = 3, .startCode = netdmx::SacnPrioritiesStartCode}),
                   {}, Neither},
                  {3000, sacn({.source = 1, .slots = {10, 20, 30}, .sequence = 4}), {}, Neither},
                  {3001, sacn({.source = 2, .slots = {50, 50, 50}, .priority = 120, .sequence = 1})},
                  {4502, look()},
                  {4503, look(), {}, First, {50, 50, 50}}}},
        Scenario{"ArtnetFromItsFirstArtDmxUntilSilentFor10S",
                 {{0, artDmx(address(198, 18, 1, 40), 0, {90}), {{Kind::Live, 40}}, First, {90}},
                  {100, artDmx(address(198, 18, 1, 41), 1, {90}), {{Kind::Live, 41}}, Second, {90}},
                  {200, artDmx(address(198, 18, 1, 40), 0, {90})},
                  {10099, look()},
                  {10100, look(), {{Kind::Gone, 41}}, Second, {90}},
                  {10199, look()},
                  {10200, look(), {{Kind::Gone, 40}}, First, {0}}}},
        // Art-Net at its input priority, 90: below an sACN source of 100, above one of 80.
        Scenario{"ArtnetAtItsInputPriority",
                 {{1500, look()},
                  {2000, artDmx(address(198, 18, 1, 40), 0, {90, 90}), {{Kind::Live, 40}}, First, {90, 90}},
                  {2001, sacn({.source = 1, .slots = {10}, .priority = 100, .count = 1}), {{Kind::Live, 1}}, First,
                   {10, 90}},
                  {2002, sacn({.source = 1, .slots = {10}, .priority = 80, .sequence = 1, .count = 1}), {}, First,
                   {90, 90}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The times are chosen around two waits of 2500 ms: a source's own timeout, and the time a full
// universe stays closed to newcomers after refusing one. Moving one call can change the outcome of
// later ones.
TEST(SourceTable, HoldsSixteenSourcesAUniverseAndSaysOnceWhenFull)
{
    const auto start = SourceTable::Clock::time_point{} + 1h;
    SourceTable table(setup(), start);
    const auto at = [&](std::chrono::milliseconds ms) { return start + ms; };
    // Ends the sampling period with no source heard, so from here a source's first packet reports
    // it live at once.
    table.expire(at(1500ms));
    // The next sequence number of each source, starting at 0 on first use. Without it the later
    // packets of a known source would be dropped as repeats, and it would time out.
    std::map<std::uint8_t, std::uint8_t> sequences;
    const auto hear = [&](std::uint8_t source, std::uint16_t universe, std::chrono::milliseconds ms, int level = 1) {
        const Sacn packet{.source = source, .universe = universe, .slots = {level}, .sequence = sequences[source]++};
        return table.sacnDatagram(sacn(packet).bytes, at(ms));
    };
    // Sources 1 to 16 fill the universe, each reported once as it goes live.
    for (std::uint8_t n = 1; n <= SourceTable::MaxPerUniverse; ++n)
        ASSERT_EQ(hear(n, 7, 2000ms).changes.size(), 1u) << int(n);
    // A flood of made-up sources: one line, the rest ignored, those known go on.
    const merge::InputUpdate full = hear(100, 7, 2001ms);
    // The refused source is named in the one report. The 99 that follow, 101 to 199, must get no
    // report of their own.
    ASSERT_EQ(full.changes.size(), 1u);
    EXPECT_EQ(full.changes[0].kind, Kind::Full);
    EXPECT_EQ(full.changes[0].source.cid[0], 100);
    for (std::uint8_t n = 101; n < 200; ++n)
        EXPECT_TRUE(hear(n, 7, 2002ms).changes.empty());
    // The level goes from 1 to 2 because an unchanged packet asks for no merge; the remerge proves
    // that a known source is still taken in while newcomers are refused.
    EXPECT_EQ(hear(3, 7, 2003ms, 2).remerge, First);
    // The other universe has its own room.
    EXPECT_EQ(hear(50, 8, 2004ms).changes.size(), 1u);
    // Sixteen on universe 7 and one on universe 8: the refused sources take no room in the table.
    EXPECT_EQ(table.size(), SourceTable::MaxPerUniverse + 1);
    // One source goes; the flood goes on: still refused.
    for (std::uint8_t n = 2; n <= SourceTable::MaxPerUniverse; ++n)
        hear(n, 7, 3500ms);
    // Source 50 has to be kept alive too, as its going would add to the changes and lower the
    // sizes checked below.
    hear(50, 8, 3500ms);
    // Source 1 was last heard at 2000 ms, so its 2500 ms end exactly here; the others were heard
    // at 3500.
    EXPECT_EQ(table.expire(at(4500ms)).changes.size(), 1u);  // source 1 gone
    // There is room now, with fifteen left, but the look at 4500 ms came 2498 ms after the last
    // refusal at 2002, just too early to open the universe again. The newcomer is turned away,
    // with no second report that it is full.
    EXPECT_TRUE(hear(150, 7, 4600ms).changes.empty());
    // None refused for 2.5 s: the room left is taken again.
    for (std::uint8_t n = 2; n <= SourceTable::MaxPerUniverse; ++n)
        hear(n, 7, 6000ms);
    hear(50, 8, 6000ms);
    // 2500 ms after the refusal at 4600. The look comes before the packet, so the universe is open
    // again when source 150 is heard.
    table.expire(at(7100ms));
    const merge::InputUpdate taken = hear(150, 7, 7100ms);
    ASSERT_EQ(taken.changes.size(), 1u);
    EXPECT_EQ(taken.changes[0].kind, Kind::Live);
    // Fifteen of the first sixteen, source 150 in the place of source 1, and source 50 on the
    // other universe.
    EXPECT_EQ(table.size(), SourceTable::MaxPerUniverse + 1);
}

// Every packet a live source sends counts for the network hold, changed or not; nothing else does.
TEST(SourceTable, SaysWhenALiveSourceIsHeard)
{
    const auto start = SourceTable::Clock::time_point{} + 1h;
    SourceTable table(setup(), start);
    table.ownAddresses({OwnAddress});
    EXPECT_FALSE(table.sacnDatagram(sacn({.slots = {1}}).bytes, start + 100ms).heard);  // sampling
    // The packet at 100 ms is 1400 ms old here, within its timeout, so the source goes live in
    // this look and the next packet comes from a live source.
    table.expire(start + 1500ms);
    EXPECT_TRUE(table.sacnDatagram(sacn({.slots = {1}, .sequence = 1}).bytes, start + 2000ms).heard);
    // The same level again gives nothing to merge, yet the packet shows that the console is still
    // there.
    EXPECT_TRUE(table.sacnDatagram(sacn({.slots = {1}, .sequence = 2}).bytes, start + 2100ms).heard);
    // Sequence 2 a second time: a dropped packet does not count as hearing the source, even a live
    // one.
    EXPECT_FALSE(table.sacnDatagram(sacn({.slots = {1}, .sequence = 2}).bytes, start + 2101ms).heard);
    EXPECT_FALSE(table.sacnDatagram(sacn({.source = OwnCid, .slots = {1}}).bytes, start + 2102ms).heard);
    EXPECT_FALSE(table.sacnDatagram(sacn({.universe = 9, .slots = {1}}).bytes, start + 2103ms).heard);
    const netdmx::Ipv4 console = address(198, 18, 1, 40);
    // Art-Net has no sampling to wait for, so the very first ArtDmx already counts.
    EXPECT_TRUE(table.artDmx(artDmx(console, 0, {1}).bytes, console, start + 2200ms).heard);
    EXPECT_TRUE(table.artDmx(artDmx(console, 0, {1}).bytes, console, start + 2300ms).heard);
    EXPECT_FALSE(table.artDmx(artDmx(OwnAddress, 0, {1}).bytes, OwnAddress, start + 2301ms).heard);
    // The packet that ends a stream comes from a live source and is accepted, but must not count
    // as a sign of life.
    EXPECT_FALSE(table.sacnDatagram(sacn({.slots = {1}, .sequence = 3, .terminated = true}).bytes, start + 2400ms).heard);
}

// A new Art-Net input priority holds for the controllers kept and for those that come.
TEST(SourceTable, TakesANewArtnetPriorityForEveryController)
{
    const auto start = SourceTable::Clock::time_point{} + 1h;
    SourceTable table(setup(), start);
    const netdmx::Ipv4 first = address(198, 18, 1, 40);
    const netdmx::Ipv4 second = address(198, 18, 1, 41);
    // On Port-Address 1, so this controller feeds the second universe, and a priority change must
    // ask for a merge of that one alone.
    table.artDmx(artDmx(first, 1, {1}).bytes, first, start);
    EXPECT_EQ(table.artnetPriority(90).remerge, Neither);  // as it was
    EXPECT_EQ(table.artnetPriority(150).remerge, Second);
    // Comes after the change to 150, on the first universe: it must start with the new priority,
    // not with the 90 of the setup.
    table.artDmx(artDmx(second, 0, {1}).bytes, second, start + 1ms);
    for (const merge::InputSourceInfo& source : table.liveSources())
        EXPECT_EQ(source.priority, 150);
    // Both universes have a controller by now. The 255 is limited to 200, which still differs from
    // 150, so both must be merged again.
    EXPECT_EQ(table.artnetPriority(255).remerge, (std::array<bool, 2>{true, true}));
    std::array<merge::MergeSource, SourceTable::MaxMergeSources> sources;
    ASSERT_EQ(table.mergeSources(0, sources), 1u);
    EXPECT_EQ(sources[0].priority, 200);  // at most 200
}

// The answer is the earliest of all the deadlines the table is waiting for, and it moves as
// packets come and sources end. A caller can sleep until then and call expire().
TEST(SourceTable, SaysWhenItNeedsALookNext)
{
    const auto start = SourceTable::Clock::time_point{} + 1h;
    SourceTable table(setup(), start);
    EXPECT_EQ(table.nextExpiry(), start + SourceTable::SamplingPeriod);
    table.expire(start + 1500ms);
    // With the sampling over and no source held there is nothing to wait for, which is told by the
    // largest time point.
    EXPECT_EQ(table.nextExpiry(), SourceTable::Clock::time_point::max());
    table.sacnDatagram(sacn({.slots = {1}}).bytes, start + 2000ms);
    table.artDmx(artDmx(address(198, 18, 1, 40), 1, {1}).bytes, address(198, 18, 1, 40), start + 2100ms);
    // The sACN source would time out at 2000 + 2500 = 4500 ms, the Art-Net one at 2100 + 10000 =
    // 12100; the earlier counts.
    EXPECT_EQ(table.nextExpiry(), start + 4500ms);
    table.sacnDatagram(sacn({.slots = {1}, .sequence = 1, .startCode = netdmx::SacnPrioritiesStartCode}).bytes,
                       start + 3000ms);
    // A priorities packet keeps its source alive as a levels packet does: 3000 + 2500 = 5500,
    // although the last levels came at 2000.
    EXPECT_EQ(table.nextExpiry(), start + 5500ms);
    table.sacnDatagram(sacn({.slots = {1}, .sequence = 2, .terminated = true}).bytes, start + 3100ms);
    // The ended source takes its deadlines with it, those of its priorities included, which leaves
    // the Art-Net timeout.
    EXPECT_EQ(table.nextExpiry(), start + 12100ms);
}

}  // namespace
