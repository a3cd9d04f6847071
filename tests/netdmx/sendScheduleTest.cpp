// The send schedule over runs of 23 ms passes: which passes send, for the ways levels change.
#include "netdmx/sendSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using netdmx::SendSchedule;
using namespace std::chrono_literals;

constexpr auto Pass = 23ms;
// Any moment will do as the start: the schedule knows only differences.
const SendSchedule::Clock::time_point Start = SendSchedule::Clock::time_point{} + 12345s;

struct ScheduleCase {
    std::string name;
    int passes;
    std::vector<int> changes;  // passes whose levels differ from the pass before
    std::vector<int> sends;    // passes that send
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class SendScheduleRuns : public testing::TestWithParam<ScheduleCase> {};

TEST_P(SendScheduleRuns, SendsInThePassesExpected)
{
    const ScheduleCase& c = GetParam();
    SendSchedule schedule;
    netdmx::Levels levels{};
    std::vector<int> sent;
    for (int pass = 0; pass < c.passes; ++pass) {
        if (std::ranges::find(c.changes, pass) != c.changes.end())
            levels[static_cast<std::size_t>(pass) % levels.size()] ^= 0x5A;
        if (schedule.due(levels, Start + pass * Pass))
            sent.push_back(pass);
    }
    EXPECT_EQ(sent, c.sends);
}

// The passes that send from `from` on while nothing changes: every 40th (920 ms; 39 passes
// are 897 ms, short of the keep-alive).
std::vector<int> keepAlives(int from, int below)
{
    std::vector<int> passes;
    for (int pass = from; pass < below; pass += 40)
        passes.push_back(pass);
    return passes;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> everyPass(int count)
{
    std::vector<int> passes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        passes[static_cast<std::size_t>(i)] = i;
    return passes;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SendScheduleRuns,
    testing::Values(
        // The first pass sends and counts as a change: three repeats, then keep-alives from 69 ms
        // on: the first at pass 43 (920 ms after pass 3).
        ScheduleCase{"UnchangedLevels", 200, {}, joined({0, 1, 2, 3}, keepAlives(43, 200))},
        ScheduleCase{"ChangeInEveryPass", 60, everyPass(60), everyPass(60)},
        // Pass 60 falls between keep-alives; the next keep-alive counts from its last repeat.
        ScheduleCase{"SingleChange", 200, {60},
                     joined(joined({0, 1, 2, 3, 43}, {60, 61, 62, 63}), keepAlives(103, 200))},
        // A change in the second repeat starts three repeats of its own.
        ScheduleCase{"ChangeDuringTheRepeats", 100, {2}, joined({0, 1, 2, 3, 4, 5}, keepAlives(45, 100))},
        ScheduleCase{"ChangeOnAKeepAlive", 100, {43}, {0, 1, 2, 3, 43, 44, 45, 46, 86}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

// Passes that the thread runs late: a keep-alive goes out at the first pass at least 900 ms after
// the last packet, however the passes fall.
TEST(SendSchedule, KeepAliveWaitsAtLeastItsTimeFromTheLastPacket)
{
    struct Case {
        std::chrono::milliseconds secondPass;
        bool sends;
    };
    const std::vector<Case> cases = {{899ms, false}, {900ms, true}, {923ms, true}, {5000ms, true}};
    for (const Case& c : cases) {
        SendSchedule schedule;
        const netdmx::Levels levels{};
        for (int pass = 0; pass < 4; ++pass)  // the first send and its three repeats
            ASSERT_TRUE(schedule.due(levels, Start + pass * Pass));
        const auto lastPacket = Start + 3 * Pass;
        EXPECT_EQ(schedule.due(levels, lastPacket + c.secondPass), c.sends) << c.secondPass.count() << " ms";
    }
}

}  // namespace
