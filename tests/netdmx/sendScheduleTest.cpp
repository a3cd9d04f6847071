// The send schedule on a clock of the test's own, driven as the output's thread drives it: it
// asks at each hand-over of changed levels and at each time the schedule names with next().
#include "netdmx/sendSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using netdmx::SendSchedule;
using namespace std::chrono_literals;
using Duration = SendSchedule::Clock::duration;

// Any moment will do as the start: the schedule knows only differences.
const SendSchedule::Clock::time_point Start = SendSchedule::Clock::time_point{} + 12345s;
constexpr Duration Pace = SendSchedule::MinInterval;       // 22.727 ms
constexpr Duration Repeat = SendSchedule::RepeatInterval;  // two paces

struct Sent {
    Duration at;
    int version;  // of the levels it carried: the count of changes handed over before it
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* os)
{
    *os << std::chrono::duration<double, std::milli>(sent.at).count() << " ms (version " << sent.version << ")";
}

// Levels handed over at 0 and changed at each of `changes`; the sends until `until`.
std::vector<Sent> run(const std::vector<Duration>& changes, Duration until)
{
    SendSchedule schedule;
    std::vector<Sent> sent;
    std::size_t handedOver = 0;  // changes handed over so far
    for (int wakes = 0; wakes < 10000; ++wakes) {
        const auto nextChange = handedOver < changes.size() ? Start + changes[handedOver]
                                                            : SendSchedule::Clock::time_point::max();
        const auto now = sent.empty() ? Start : std::min(nextChange, schedule.next());
        if (now > Start + until)
            break;
        while (handedOver < changes.size() && Start + changes[handedOver] <= now)
            ++handedOver;
        netdmx::Levels levels{};
        levels[0] = static_cast<std::uint8_t>(handedOver);
        if (schedule.due(levels, now))
            sent.push_back({now - Start, static_cast<int>(handedOver)});
    }
    return sent;
}

struct ScheduleCase {
    std::string name;
    std::vector<Duration> changes;
    Duration until;
    std::vector<Sent> sends;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class SendScheduleRuns : public testing::TestWithParam<ScheduleCase> {};

TEST_P(SendScheduleRuns, SendsWhenExpected)
{
    const ScheduleCase& c = GetParam();
    EXPECT_EQ(run(c.changes, c.until), c.sends);
}

// Sends of the levels of `version` at `from` and every `step` after it, `count` of them.
std::vector<Sent> every(Duration from, Duration step, int count, int version)
{
    std::vector<Sent> sends;
    for (int i = 0; i < count; ++i)
        sends.push_back({from + i * step, version});
    return sends;
}

std::vector<Sent> joined(std::vector<Sent> a, const std::vector<Sent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first packet at 0, its three repeats two paces apart, and keep-alives 900 ms apart from the
// last.
constexpr Duration Settle = 3 * Repeat + 900ms;  // the first keep-alive
const std::vector<Sent> Settled = joined(every(0ms, Repeat, 4, 0), {{Settle, 0}});

INSTANTIATE_TEST_SUITE_P(
    Runs, SendScheduleRuns,
    testing::Values(
        ScheduleCase{"UnchangedLevels", {}, 2000ms, joined(every(0ms, Repeat, 4, 0), every(Settle, 900ms, 2, 0))},
        // 30 ms after the keep-alive: at once, then its repeats and keep-alives.
        ScheduleCase{"ChangeLongAfterAPacketGoesAtOnce", {Settle + 30ms}, 2200ms,
                     joined(Settled, joined(every(Settle + 30ms, Repeat, 4, 1), {{Settle + 30ms + Settle, 1}}))},
        // 5 ms after the keep-alive: at once; the pace is between changes, and a keep-alive holds
        // none back.
        ScheduleCase{"ChangeSoonAfterAKeepAliveGoesAtOnce", {Settle + 5ms}, 2200ms,
                     joined(Settled, joined(every(Settle + 5ms, Repeat, 4, 1), {{Settle + 5ms + Settle, 1}}))},
        // 5 ms after a change: 22.7 ms after it, with the newest levels.
        ScheduleCase{"ChangeSoonAfterAChangeWaitsForThePace", {Settle + 30ms, Settle + 35ms}, 2300ms,
                     joined(Settled, joined({{Settle + 30ms, 1}}, joined(every(Settle + 30ms + Pace, Repeat, 4, 2),
                                                                         {{Settle + 30ms + Pace + Settle, 2}})))},
        ScheduleCase{"ChangeExactlyAtThePaceGoesAtOnce", {Settle + Pace}, 1250ms,
                     joined(Settled, every(Settle + Pace, Repeat, 4, 1))},
        // 7 ms after the first repeat: at once, in place of the repeats left, with three of its own.
        ScheduleCase{"ChangeDuringTheRepeatsGoesAtOnce", {Repeat + 7ms}, 1200ms,
                     joined({{0ms, 0}, {Repeat, 0}},
                            joined(every(Repeat + 7ms, Repeat, 4, 1), {{Repeat + 7ms + Settle, 1}}))},
        // A show player at 30 frames a second: each change comes before a repeat is due and goes
        // out as it comes; the repeats follow the last one.
        ScheduleCase{"ChangesLessThanTwoPacesApartGoAsTheyCome", {33ms, 66ms, 99ms}, 300ms,
                     joined({{0ms, 0}, {33ms, 1}, {66ms, 2}}, every(99ms, Repeat, 4, 3))},
        // Frames every 20 ms: a packet every 22.7 ms (44 a second), each with the newest levels,
        // so that the change of 160 ms goes out with that of 180 ms.
        ScheduleCase{"ChangesFasterThanThePaceGoAtThePace",
                     {20ms, 40ms, 60ms, 80ms, 100ms, 120ms, 140ms, 160ms, 180ms}, 260ms,
                     {{0ms, 0}, {Pace, 1}, {2 * Pace, 2}, {3 * Pace, 3}, {4 * Pace, 4}, {5 * Pace, 5},
                      {6 * Pace, 6}, {7 * Pace, 7}, {8 * Pace, 9}, {8 * Pace + Repeat, 9}}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

TEST(SendSchedule, NamesItsNextTimeFromTheLastPacket)
{
    SendSchedule schedule;
    EXPECT_EQ(schedule.next(), SendSchedule::Clock::time_point::min()) << "before the first packet: at once";
    EXPECT_EQ(schedule.changesFrom(), SendSchedule::Clock::time_point::min());
    netdmx::Levels levels{};
    ASSERT_TRUE(schedule.due(levels, Start));
    EXPECT_EQ(schedule.next(), Start + Repeat);
    EXPECT_EQ(schedule.changesFrom(), Start + Pace);
    levels[7] = 1;
    EXPECT_FALSE(schedule.due(levels, Start + 5ms));
    EXPECT_EQ(schedule.next(), Start + Pace) << "a change waiting for the pace";
    levels[7] = 0;
    EXPECT_FALSE(schedule.due(levels, Start + 10ms));
    EXPECT_EQ(schedule.next(), Start + Repeat) << "changed back: nothing waits";
}

// A thread that wakes late: a keep-alive goes out at the first wake at least 900 ms after the last
// packet, however late that is.
TEST(SendSchedule, KeepAliveWaitsAtLeastItsTimeFromTheLastPacket)
{
    struct Case {
        std::chrono::milliseconds since;
        bool sends;
    };
    const std::vector<Case> cases = {{899ms, false}, {900ms, true}, {923ms, true}, {5000ms, true}};
    for (const Case& c : cases) {
        SendSchedule schedule;
        const netdmx::Levels levels{};
        for (int packet = 0; packet < 4; ++packet)  // the first send and its three repeats
            ASSERT_TRUE(schedule.due(levels, Start + packet * Repeat));
        const auto lastPacket = Start + 3 * Repeat;
        EXPECT_EQ(schedule.due(levels, lastPacket + c.since), c.sends) << c.since.count() << " ms";
    }
}

// Whatever comes, at most 44 packets of a universe's levels go out in any second, repeats and
// keep-alives among them: levels that change at 50 frames a second, every pace, or a repeat after
// the last change (so that every repeat is due). A change goes out within a pace, with the newest
// levels. The companion (sACN's per-channel priorities) goes beside them about once a second.
TEST(SendSchedule, SendsAtMost44PacketsOfAUniverseInAnySecond)
{
    struct Case {
        const char* what;
        Duration changeEvery;
    };
    for (const Case c : {Case{"50 changes a second", 20ms}, Case{"a change every two paces", Repeat + 1ms},
                         Case{"a change every pace", Pace}}) {
        SendSchedule schedule(true);
        std::vector<SendSchedule::Clock::time_point> sent;  // of the levels
        int companions = 0;
        Duration oldest{};
        auto nextChange = Start;
        auto changedAt = Start;
        int version = 0;
        int sentVersion = 0;
        for (auto now = Start; now < Start + 5s;) {
            if (now >= nextChange) {
                ++version;
                changedAt = now;
                nextChange += c.changeEvery;
            }
            netdmx::Levels levels{};
            levels[0] = static_cast<std::uint8_t>(version);
            if (schedule.due(levels, now)) {
                sent.push_back(now);
                if (version != std::exchange(sentVersion, version))
                    oldest = std::max(oldest, now - changedAt);
            }
            companions += schedule.companionDue(now);
            now = std::min(nextChange, std::max(schedule.next(), now + 1ns));
        }
        for (std::size_t i = 0; i + 44 < sent.size(); ++i)
            ASSERT_GE(sent[i + 44] - sent[i], 1s) << c.what << ": 45 packets within a second from packet " << i;
        EXPECT_LE(oldest, Pace) << c.what;
        // The companion: at the start, three repeats, then every 0.9 s.
        EXPECT_GE(companions, 7) << c.what;
        EXPECT_LE(companions, 9) << c.what;
    }
}

}  // namespace
