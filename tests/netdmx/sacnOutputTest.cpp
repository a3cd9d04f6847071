// The sACN output driven pass by pass on a clock of the test's own: where its packets go, when
// universe discovery goes out, each universe's sequence numbers, and the end of the stream.
#include "netdmx/sacnOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dottedQuad.h"
#include "sentDatagrams.h"

namespace {

using netdmx::Ipv4;
using netdmx::Levels;
using netdmx::SacnOutput;
using netdmx::SacnSettings;
using namespace std::chrono_literals;
using Universes = std::array<std::uint16_t, 2>;
using Frame = std::array<Levels, 2>;

constexpr auto Pass = 23ms;
const SacnOutput::Clock::time_point Start = SacnOutput::Clock::time_point{} + 1000s;
constexpr Ipv4 DiscoveryGroup = address(239, 255, 250, 214);

const netdmx::SacnSource Source{{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
                                  0x1E, 0x1F},
                                 "Bridge under test"};

SacnSettings setupOf(Universes universes, std::vector<Ipv4> unicast = {})
{
    SacnSettings setup;
    setup.universes = universes;
    setup.unicast = std::move(unicast);
    return setup;
}

// Levels that tell the two universes apart, and one `version` from another.
Frame frameOf(int version)
{
    Frame frame{};
    for (std::size_t i = 0; i < netdmx::UniverseSize; ++i) {
        frame[0][i] = static_cast<std::uint8_t>(i + static_cast<std::size_t>(version));
        frame[1][i] = static_cast<std::uint8_t>(255 - i - static_cast<std::size_t>(version));
    }
    return frame;
}

// The output and the pass it is at; every pass is 23 ms after the one before.
struct Driven {
    explicit Driven(const SacnSettings& setup) : output(setup, Source) {}

    SacnOutput::Clock::time_point now() const { return Start + pass * Pass; }
    // Runs `count` passes, with the frame that `frameAt` gives for each pass's number.
    template <typename FrameAt>
    void run(int count, FrameAt frameAt)
    {
        for (int end = pass + count; pass < end; ++pass) {
            last = frameAt(pass);
            output.pass(&last, now(), sent.transmit());
        }
    }
    void runSteady(int count)
    {
        run(count, [](int) { return frameOf(0); });
    }
    // Passes without levels: before the first frame, or while the input is held.
    void runWithout(int count)
    {
        for (int end = pass + count; pass < end; ++pass)
            output.pass(nullptr, now(), sent.transmit());
    }

    SacnOutput output;
    SentDatagrams sent;
    Frame last{};
    int pass = 0;
};

std::vector<SentDatagram> dataOnly(const std::vector<SentDatagram>& sent)
{
    std::vector<SentDatagram> data;
    for (const SentDatagram& d : sent)
        if (isSacnData(d.bytes))
            data.push_back(d);
    return data;
}

TEST(SacnOutput, MulticastsEachUniverseToItsOwnGroup)
{
    struct Case {
        Universes universes;
        std::array<Ipv4, 2> groups;
    };
    const std::vector<Case> cases = {
        {{1, 2}, {address(239, 255, 0, 1), address(239, 255, 0, 2)}},
        {{0x1234, 63999}, {address(239, 255, 0x12, 0x34), address(239, 255, 249, 255)}},
        {{256, 255}, {address(239, 255, 1, 0), address(239, 255, 0, 255)}},
    };
    for (const Case& c : cases) {
        Driven driven(setupOf(c.universes));
        driven.runSteady(1);
        const std::vector<SentDatagram> data = dataOnly(driven.sent.take());
        ASSERT_EQ(data.size(), 2u) << c.universes[0];
        for (std::size_t u = 0; u < 2; ++u) {
            EXPECT_EQ(data[u].to, c.groups[u]) << c.universes[u];
            EXPECT_EQ(data[u].port, 5568);
            EXPECT_EQ(sacnUniverse(data[u].bytes), c.universes[u]);
            EXPECT_EQ(sacnLevels(data[u].bytes), frameOf(0)[u]) << c.universes[u];
        }
    }
}

TEST(SacnOutput, UnicastSendsEachPacketToEveryAddressAndNeverDiscovery)
{
    const std::vector<Ipv4> unicast = {address(198, 18, 0, 20), address(198, 19, 2, 3), address(198, 18, 0, 21)};
    Driven driven(setupOf({5, 6}, unicast));
    // 25 s, past two discovery intervals; universe 5 changes now and then.
    driven.run(1100, [](int pass) { return frameOf(pass / 100); });
    driven.output.terminate(driven.sent.transmit());

    // Every packet of a universe, by its sequence number, to the addresses in the order given.
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<Ipv4>> destinations;
    int sent = 0;
    for (const SentDatagram& d : driven.sent.take()) {
        ASSERT_TRUE(isSacnData(d.bytes)) << "to " << netdmx::Ipv4Text(d.to);
        EXPECT_EQ(d.port, 5568);
        destinations[{sacnUniverse(d.bytes), sacnSequence(d.bytes)}].push_back(d.to);
        ++sent;
    }
    EXPECT_GT(sent, 3 * 60);
    for (const auto& [packet, to] : destinations)
        EXPECT_EQ(to, unicast) << "universe " << packet.first << ", sequence " << int{packet.second};
}

TEST(SacnOutput, SendsDiscoveryInTheFirstPassAndEveryTenSecondsListingBothUniverses)
{
    Driven driven(setupOf({7, 3}));
    std::vector<SacnOutput::Clock::duration> discoveries;  // since the start
    for (int pass = 0; pass < 1350; ++pass) {  // 31 s
        const auto at = driven.now();
        driven.runSteady(1);
        for (const SentDatagram& d : driven.sent.take()) {
            if (!isSacnDiscovery(d.bytes))
                continue;
            discoveries.push_back(at - Start);
            EXPECT_EQ(d.to, DiscoveryGroup);
            EXPECT_EQ(d.port, 5568);
            EXPECT_EQ(discoveredUniverses(d.bytes), (std::vector<std::uint16_t>{3, 7}));
        }
    }
    ASSERT_EQ(discoveries.size(), 4u);
    EXPECT_EQ(discoveries[0], 0ms);
    for (std::size_t i = 1; i < discoveries.size(); ++i) {
        const auto gap = discoveries[i] - discoveries[i - 1];
        EXPECT_GE(gap, 10s) << "discovery " << i;
        EXPECT_LT(gap, 10s + Pass) << "discovery " << i;
    }
}

// E1.31 lists every universe on which the source sends data or synchronisation.
TEST(SacnOutput, DiscoveryListsTheSynchronisationUniverseToo)
{
    struct Case {
        std::optional<std::uint16_t> sync;
        std::vector<std::uint16_t> listed;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, {3, 7}}, {7000, {3, 7, 7000}}, {1, {1, 3, 7}}, {7, {3, 7}}}) {
        SacnSettings setup = setupOf({7, 3});
        setup.syncUniverse = c.sync;
        Driven driven(std::move(setup));
        driven.runSteady(1);
        std::vector<std::vector<std::uint16_t>> lists;
        for (const SentDatagram& d : driven.sent.take())
            if (isSacnDiscovery(d.bytes))
                lists.push_back(discoveredUniverses(d.bytes));
        EXPECT_EQ(lists, std::vector<std::vector<std::uint16_t>>{c.listed}) << c.sync.value_or(0);
    }
}

TEST(SacnOutput, TerminatesEachUniverseThreeTimesWithItsLastLevelsAndNextSequences)
{
    const std::vector<std::vector<Ipv4>> ways = {{}, {address(198, 18, 0, 20), address(198, 18, 0, 21)}};
    for (const std::vector<Ipv4>& unicast : ways) {
        const std::size_t perPacket = unicast.empty() ? 1 : unicast.size();
        Driven driven(setupOf({9, 4}, unicast));
        driven.run(10, frameOf);
        std::map<std::uint16_t, std::uint8_t> lastSequence;
        for (const SentDatagram& d : dataOnly(driven.sent.take()))
            lastSequence[sacnUniverse(d.bytes)] = sacnSequence(d.bytes);

        driven.output.terminate(driven.sent.transmit());

        const std::vector<SentDatagram> ending = driven.sent.take();
        ASSERT_EQ(ending.size(), 2 * 3 * perPacket) << unicast.size() << " addresses";
        std::map<std::uint16_t, std::vector<std::uint8_t>> sequences;
        for (const SentDatagram& d : ending) {
            ASSERT_TRUE(isSacnData(d.bytes));
            const std::uint16_t universe = sacnUniverse(d.bytes);
            EXPECT_EQ(sacnOptions(d.bytes), SacnStreamTerminated) << universe;
            EXPECT_EQ(sacnLevels(d.bytes), driven.last[universe == 9 ? 0 : 1]) << universe;
            if (sequences[universe].empty() || sequences[universe].back() != sacnSequence(d.bytes))
                sequences[universe].push_back(sacnSequence(d.bytes));
        }
        for (const std::uint16_t universe : {9, 4}) {
            const std::uint8_t last = lastSequence.at(universe);
            EXPECT_EQ(sequences[universe], (std::vector<std::uint8_t>{static_cast<std::uint8_t>(last + 1),
                                                                       static_cast<std::uint8_t>(last + 2),
                                                                       static_cast<std::uint8_t>(last + 3)}))
                << "universe " << universe << ", " << unicast.size() << " addresses";
        }
    }
}

TEST(SacnOutput, EachUniverseCountsItsOwnSequenceRoundAndAgain)
{
    Driven driven(setupOf({1, 2}));
    // Universe 1 changes in every pass, universe 2 never: 300 packets against a handful.
    driven.run(300, [](int pass) {
        Frame frame = frameOf(0);
        frame[0] = frameOf(pass)[0];
        return frame;
    });
    std::map<std::uint16_t, std::vector<std::uint8_t>> sequences;
    for (const SentDatagram& d : dataOnly(driven.sent.take()))
        sequences[sacnUniverse(d.bytes)].push_back(sacnSequence(d.bytes));

    ASSERT_EQ(sequences[1].size(), 300u);
    ASSERT_GE(sequences[2].size(), 4u);
    ASSERT_LT(sequences[2].size(), 20u);
    for (const auto& [universe, stream] : sequences)
        for (std::size_t i = 0; i < stream.size(); ++i)
            ASSERT_EQ(stream[i], static_cast<std::uint8_t>(i)) << "universe " << universe << ", packet " << i;
}

TEST(SacnOutput, EveryDataPacketCarriesThePriorityAndThePreviewOption)
{
    struct Case {
        std::uint8_t priority;
        bool preview;
    };
    for (const Case c : {Case{0, false}, Case{100, true}, Case{200, false}, Case{200, true}}) {
        SacnSettings setup = setupOf({1, 2});
        setup.priority = c.priority;
        setup.preview = c.preview;
        Driven driven(std::move(setup));
        driven.run(60, [](int pass) { return frameOf(pass / 10); });
        driven.output.terminate(driven.sent.transmit());

        const std::vector<SentDatagram> data = dataOnly(driven.sent.take());
        ASSERT_GT(data.size(), 6u);
        for (const SentDatagram& d : data) {
            EXPECT_EQ(sacnPriority(d.bytes), c.priority);
            EXPECT_EQ((sacnOptions(d.bytes) & SacnPreviewData) != 0, c.preview) << int{c.priority};
        }
    }
}

TEST(SacnOutput, SendsNothingBeforeTheFirstFrameThenDataAndDiscoveryAtOnce)
{
    Driven driven(setupOf({1, 2}));
    driven.runWithout(500);  // 11.5 s: past a keep-alive and a discovery interval
    driven.output.terminate(driven.sent.transmit());
    EXPECT_TRUE(driven.sent.take().empty()) << "no data, no keep-alive, no discovery, no ending";

    driven.runSteady(1);
    const std::vector<SentDatagram> first = driven.sent.take();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(sacnSequence(first[0].bytes), 0);
    EXPECT_EQ(sacnLevels(first[0].bytes), frameOf(0)[0]);
    EXPECT_EQ(sacnLevels(first[1].bytes), frameOf(0)[1]);
    EXPECT_TRUE(isSacnDiscovery(first[2].bytes));
}

TEST(SacnOutput, AHeldInputEndsTheStreamsOnceAndTheNextFrameStartsThemAtOnce)
{
    Driven driven(setupOf({1, 2}));
    driven.run(10, frameOf);
    driven.sent.take();
    const Frame heldLevels = driven.last;

    driven.runWithout(200);
    const std::vector<SentDatagram> ending = driven.sent.take();
    ASSERT_EQ(ending.size(), 6u) << "three Stream_Terminated packets a universe, and then nothing";
    for (const SentDatagram& d : ending) {
        EXPECT_EQ(sacnOptions(d.bytes), SacnStreamTerminated);
        EXPECT_EQ(sacnLevels(d.bytes), heldLevels[sacnUniverse(d.bytes) - 1]);
    }

    driven.run(1, [](int) { return frameOf(77); });
    const std::vector<SentDatagram> again = driven.sent.take();
    ASSERT_EQ(again.size(), 3u) << "both universes and discovery";
    for (std::size_t u = 0; u < 2; ++u) {
        EXPECT_EQ(sacnOptions(again[u].bytes), 0) << u;
        EXPECT_EQ(sacnLevels(again[u].bytes), frameOf(77)[u]) << u;
        EXPECT_EQ(sacnSequence(again[u].bytes), 13) << "the sequence goes on after 10 passes and 3 endings";
    }
    EXPECT_TRUE(isSacnDiscovery(again[2].bytes));
}

// ---- synchronisation, per-channel priority and the pace, on the times the output names ----

using Clock = SacnOutput::Clock;
constexpr std::uint16_t SyncUniverse = 7000;  // 239.255.27.88

struct Wake {
    Clock::time_point at;
    std::vector<SentDatagram> sent;
};

// The output woken as its thread wakes it: at each hand-over and at each time it names.
struct Woken {
    explicit Woken(const SacnSettings& setup) : output(setup, Source) {}

    // A hand-over of `frame` at `at`, then the wakes the output asks for until `until`; the wakes
    // that sent anything.
    std::vector<Wake> handOver(const Frame& frame, Clock::time_point at, Clock::time_point until)
    {
        levels = frame;
        std::vector<Wake> wakes;
        for (auto now = at; now <= until; now = next) {
            next = output.pass(&levels, now, sent.transmit());
            if (std::vector<SentDatagram> datagrams = sent.take(); !datagrams.empty())
                wakes.push_back({now, std::move(datagrams)});
            if (next <= now) {
                ADD_FAILURE() << "it would wake at once again";
                break;
            }
        }
        return wakes;
    }

    SacnOutput output;
    SentDatagrams sent;
    Frame levels{};
    Clock::time_point next = Clock::time_point::min();
};

TEST(SacnOutput, SynchronisesWithOnePacketAfterTheDataOfEachWakeThatSendsAny)
{
    struct Case {
        const char* what;
        std::optional<std::uint16_t> syncUniverse;
        std::vector<Ipv4> unicast;
        std::vector<Ipv4> syncTo;  // where each synchronisation packet goes
    };
    const std::vector<Ipv4> nodes = {address(198, 18, 0, 20), address(198, 18, 0, 21)};
    const std::vector<Case> cases = {
        {"not synchronised", std::nullopt, {}, {}},
        {"multicast", SyncUniverse, {}, {address(239, 255, 27, 88)}},
        {"unicast", SyncUniverse, nodes, nodes},
    };
    for (const Case& c : cases) {
        SacnSettings setup = setupOf({3, 4}, c.unicast);
        setup.syncUniverse = c.syncUniverse;
        Woken woken(std::move(setup));
        // Changes 200 ms apart, each after the repeats of the one before, then steady levels for
        // 2.7 s: repeats and keep-alives.
        std::vector<Wake> wakes;
        for (int version = 0; version < 5; ++version)
            for (Wake& wake : woken.handOver(frameOf(version), Start + version * 200ms, Start + (version + 1) * 200ms - 1ns))
                wakes.push_back(std::move(wake));
        for (Wake& wake : woken.handOver(frameOf(4), Start + 1000ms, Start + 3700ms))
            wakes.push_back(std::move(wake));

        int dataWakes = 0;
        for (const Wake& wake : wakes) {
            std::vector<SentDatagram> syncs;
            int data = 0;
            for (const SentDatagram& d : wake.sent) {
                if (isSacnData(d.bytes)) {
                    EXPECT_TRUE(syncs.empty()) << c.what << ": data after the synchronisation packet";
                    EXPECT_EQ(sacnSyncAddress(d.bytes), c.syncUniverse.value_or(0)) << c.what;
                    EXPECT_EQ(sacnOptions(d.bytes), c.syncUniverse ? SacnForceSynchronization : 0) << c.what;
                    ++data;
                } else if (isSacnSync(d.bytes)) {
                    syncs.push_back(d);
                }
            }
            if (data == 0)
                continue;  // discovery alone
            ASSERT_EQ(syncs.size(), c.syncTo.size()) << c.what << ": one synchronisation packet a wake";
            for (std::size_t i = 0; i < syncs.size(); ++i) {
                EXPECT_EQ(syncs[i].to, c.syncTo[i]) << c.what;
                EXPECT_EQ(syncs[i].port, 5568) << c.what;
                EXPECT_EQ(syncAddress(syncs[i].bytes), SyncUniverse) << c.what;
                EXPECT_EQ(syncSequence(syncs[i].bytes), dataWakes) << c.what << ": a sequence of its own";
            }
            ++dataWakes;
        }
        // Five changes, both universes in one wake each, and their three repeats; three keep-alives.
        EXPECT_EQ(dataWakes, 5 * 4 + 3) << c.what;
    }
}

TEST(SacnOutput, EndsSynchronisedStreamsWithoutSynchronisation)
{
    SacnSettings setup = setupOf({3, 4});
    setup.syncUniverse = SyncUniverse;
    Driven driven(std::move(setup));
    driven.run(10, frameOf);
    driven.sent.take();

    driven.output.terminate(driven.sent.transmit());

    const std::vector<SentDatagram> ending = driven.sent.take();
    ASSERT_EQ(ending.size(), 6u) << "three Stream_Terminated packets a universe, no synchronisation packet";
    for (const SentDatagram& d : ending) {
        ASSERT_TRUE(isSacnData(d.bytes));
        EXPECT_EQ(sacnOptions(d.bytes), SacnStreamTerminated) << "without Force_Synchronization";
        EXPECT_EQ(sacnSyncAddress(d.bytes), 0) << "receivers act on it at once";
    }
}

// The per-channel priorities of a universe that claims only some channels go on a schedule of
// their own beside its levels: with the first levels, three repeats, then about once a second,
// however the levels change; each with the universe's next sequence number.
TEST(SacnOutput, SendsThePerChannelPrioritiesOfAUniverseThatClaimsOnTheirOwnSchedule)
{
    struct Case {
        std::uint8_t priority;
        std::uint8_t claiming;  // the per-channel priority of the channels claimed
    };
    const netdmx::ChannelSet claimed = *netdmx::ParseChannelRanges("1-200,301-310,512");
    for (const Case c : {Case{150, 150}, Case{200, 200}, Case{0, 1}}) {
        SacnSettings setup = setupOf({3, 4});
        setup.priority = c.priority;
        setup.syncUniverse = SyncUniverse;
        setup.claimed[0] = claimed;  // universe 2 claims all its channels
        Driven driven(std::move(setup));
        // Levels that change every 10 passes for 1.4 s, then stay for 3.2 s.
        std::vector<std::pair<Clock::time_point, SentDatagram>> data;
        while (driven.pass < 200) {
            const auto at = driven.now();
            driven.run(1, [](int pass) { return frameOf(std::min(pass / 10, 6)); });
            for (const SentDatagram& d : dataOnly(driven.sent.take()))
                data.emplace_back(at, d);
        }

        int levelsPackets = 0;
        std::vector<Clock::time_point> companions;
        std::optional<std::uint8_t> lastSequence;  // of universe 3
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::vector<std::uint8_t>& bytes = data[i].second.bytes;
            if (sacnUniverse(bytes) == 4) {
                EXPECT_EQ(sacnStartCode(bytes), 0x00) << "universe 2 claims every channel: no priorities";
                continue;
            }
            if (lastSequence) {
                EXPECT_EQ(sacnSequence(bytes), static_cast<std::uint8_t>(*lastSequence + 1)) << "one sequence for both";
            }
            lastSequence = sacnSequence(bytes);
            EXPECT_EQ(sacnSyncAddress(bytes), SyncUniverse);
            if (sacnStartCode(bytes) == 0x00) {
                ++levelsPackets;
                // frameOf(version) has channel n at n - 1 + version: the claimed ones keep it.
                const netdmx::Levels levels = sacnLevels(bytes);
                for (std::size_t channel = 0; channel < netdmx::UniverseSize; ++channel)
                    ASSERT_EQ(levels[channel], claimed[channel] ? static_cast<std::uint8_t>(channel + levels[0]) : 0)
                        << "channel " << channel + 1;
                continue;
            }
            ASSERT_EQ(sacnStartCode(bytes), 0xDD);
            companions.push_back(data[i].first);
            EXPECT_EQ(sacnPriority(bytes), c.priority);
            const netdmx::Levels priorities = sacnLevels(bytes);
            for (std::size_t channel = 0; channel < netdmx::UniverseSize; ++channel)
                ASSERT_EQ(priorities[channel], claimed[channel] ? c.claiming : 0)
                    << "channel " << channel + 1 << ", priority " << int{c.priority};
        }
        EXPECT_EQ(levelsPackets, 7 * 4 + 3) << "each change, its repeats, three keep-alives";
        ASSERT_GE(companions.size(), 3u);
        EXPECT_EQ(companions[0], Start) << "with the first levels";
        // Three repeats, then one every 0.9 s: 4 + 4 in 4.6 s, where levels went 31 times.
        EXPECT_EQ(companions.size(), 8u);
        for (std::size_t i = 4; i < companions.size(); ++i) {
            EXPECT_GE(companions[i] - companions[i - 1], 800ms) << "companion " << i;
            EXPECT_LE(companions[i] - companions[i - 1], 1000ms) << "companion " << i;
        }

        // The end of the stream: the levels alone, the channels not claimed at 0.
        driven.output.terminate(driven.sent.transmit());
        const std::vector<SentDatagram> ending = driven.sent.take();
        EXPECT_EQ(ending.size(), 6u);
        for (const SentDatagram& d : ending) {
            EXPECT_EQ(sacnStartCode(d.bytes), 0x00);
            EXPECT_EQ(sacnLevels(d.bytes)[250], sacnUniverse(d.bytes) == 3 ? 0 : frameOf(6)[1][250]);
        }
    }
}

TEST(SacnOutput, SendsNoPerChannelPrioritiesWithoutChannelsClaimed)
{
    Driven driven(setupOf({3, 4}));
    driven.run(60, [](int pass) { return frameOf(pass / 10); });
    const std::vector<SentDatagram> data = dataOnly(driven.sent.take());
    ASSERT_FALSE(data.empty());
    for (const SentDatagram& d : data)
        EXPECT_EQ(sacnStartCode(d.bytes), 0x00);
    EXPECT_EQ(sacnLevels(data[0].bytes), frameOf(0)[0]) << "no channel set to 0";
}

// Levels that change 5 ms or 30 ms after the last packet, a keep-alive, go at once: a keep-alive
// holds no change back. Levels that change 5 ms after a change wait until 22.7 ms after it, and
// then go with the newest. Both universes in one wake, then the synchronisation packet.
TEST(SacnOutput, SendsAChangeAtOnceOrAsSoonAsThePaceAllows)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds after;  // the last packet
        std::optional<std::chrono::milliseconds> changedBefore;  // a change handed over that long before
        Clock::duration sentAfter;
    };
    const std::vector<Case> cases = {
        {"5 ms after a keep-alive", 5ms, std::nullopt, 5ms},
        {"30 ms after a keep-alive", 30ms, std::nullopt, 30ms},
        {"5 ms after a change", 35ms, 5ms, 30ms + netdmx::SendSchedule::MinInterval},
    };
    for (const Case& c : cases) {
        SacnSettings setup = setupOf({3, 4}, {address(198, 18, 0, 20)});
        setup.syncUniverse = SyncUniverse;
        Woken woken(std::move(setup));
        const std::vector<Wake> settling = woken.handOver(frameOf(0), Start, Start + 1100ms);
        ASSERT_EQ(settling.size(), 5u) << "the first packets, three repeats, a keep-alive";
        const Clock::time_point lastPacket = settling.back().at;
        if (c.changedBefore) {
            const auto changed = lastPacket + c.after - *c.changedBefore;
            ASSERT_EQ(woken.handOver(frameOf(5), changed, changed).size(), 1u) << c.what << ": the change before";
        }

        const std::vector<Wake> wakes = woken.handOver(frameOf(1), lastPacket + c.after, lastPacket + 100ms);
        ASSERT_FALSE(wakes.empty()) << c.what;
        EXPECT_EQ(wakes[0].at - lastPacket, c.sentAfter) << c.what;
        ASSERT_EQ(wakes[0].sent.size(), 3u) << "both universes and the synchronisation packet";
        EXPECT_EQ(sacnLevels(wakes[0].sent[0].bytes), frameOf(1)[0]);
        EXPECT_EQ(sacnLevels(wakes[0].sent[1].bytes), frameOf(1)[1]);
        EXPECT_TRUE(isSacnSync(wakes[0].sent[2].bytes));
    }
}

}  // namespace
