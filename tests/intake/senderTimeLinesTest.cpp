// Which UDP frames are fresh, per sender, on a clock of the test's own: the rule of strictly newer
// stamps as it always was for a sender whose clock is right, and each case of a clock that differs
// from this PC's (behind at the start, stepped back by an hour or by little more than a second),
// against datagrams that the network overtakes or repeats.
#include "intake/senderTimeLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t Baseline = 3913228800000LL;  // 2024-01-01 00:00 on this PC at the start
constexpr netdmx::Ipv4 Main = 0xC6120702;           // 198.18.7.2
constexpr netdmx::Ipv4 Other = 0xC6120703;          // 198.18.7.3

enum class Said { Stale, Fresh, NewLine };

// Datagrams every `every` ms from `from` to `to` (ms after the start) from `sender`, each
// expected to be `said`. Each is stamped `line` ms after this PC's clock, as a sender on a clock of
// its own stamps (Baseline + line + the time; the time `pace` times over for a burst of datagrams
// sent apart but arriving together), or, when `fixed`, with the stamp `line` itself.
struct Datagrams {
    int from;
    int to;
    int every;
    std::int64_t line;
    Said said;
    netdmx::Ipv4 sender = Main;
    bool fixed = false;
    int pace = 1;
};

// One datagram.
Datagrams at(int ms, std::int64_t line, Said said, netdmx::Ipv4 sender = Main)
{
    return {ms, ms, 1, line, said, sender};
}

// One datagram with `stamp`.
Datagrams stamped(int ms, std::int64_t stamp, Said said)
{
    return {ms, ms, 1, stamp, said, Main, true};
}

struct Scenario {
    const char* name;
    std::vector<Datagrams> runs;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class TimeLineScenario : public testing::TestWithParam<Scenario> {};

TEST_P(TimeLineScenario, TakesWhatIsFreshAndEachNewLineOnce)
{
    const auto start = SenderTimeLines::Clock::time_point{} + 1h;
    SenderTimeLines lines(Baseline, start);
    for (const Datagrams& run : GetParam().runs) {
        for (int ms = run.from; ms <= run.to; ms += run.every) {
            const std::int64_t stamp = run.fixed ? run.line : Baseline + run.line + std::int64_t{ms} * run.pace;
            const StampVerdict verdict = lines.judge(run.sender, stamp, start + std::chrono::milliseconds(ms));
            const Said said = !verdict.fresh ? Said::Stale : verdict.timeLine ? Said::NewLine : Said::Fresh;
            EXPECT_EQ(said, run.said) << "at " << ms << " ms, stamp " << stamp - Baseline << " after the baseline";
            EXPECT_FALSE(verdict.tableFull);
        }
    }
}

constexpr std::int64_t Hour = 3600000;

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLineScenario,
    testing::Values(
        // Started without options, one show player whose clock is right: a stamp must be strictly
        // newer than the last one accepted, the first ones newer than the start.
        Scenario{"ARightClockAsAlways",
                 {stamped(0, Baseline, Said::Stale),
                  stamped(5, Baseline - 600, Said::Stale),  // sent just before the start
                  stamped(10, Baseline + 10, Said::Fresh),
                  stamped(12, Baseline + 10, Said::Stale),  // the same again
                  stamped(14, Baseline + 9, Said::Stale),   // overtaken
                  stamped(20, Baseline + 11, Said::Fresh),  // one more is enough
                  stamped(30, 0, Said::Stale),              // a counter from 0
                  stamped(31, std::numeric_limits<std::int64_t>::min() + 5, Said::Stale),  // top bit set
                  {40, 2000, 20, 0, Said::Fresh},
                  stamped(2001, Baseline + 2000, Said::Stale)}},
        Scenario{"BehindAtTheStartServedHalfASecondAfterItsFirstFrame",
                 {{0, 480, 20, -180000, Said::Stale}, at(500, -180000, Said::NewLine), {520, 3000, 20, -180000, Said::Fresh}}},
        Scenario{"AClockAheadIsNewerAtOnce", {{0, 1000, 20, 300000, Said::Fresh}}},
        Scenario{"ABehindClockFirstHeardLongAfterTheStartIsNewerAlready",
                 {{200000, 201000, 20, -180000, Said::Fresh}}},
        Scenario{"SteppedBackByAnHour",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - Hour, Said::Stale},
                  at(1520, 10 - Hour, Said::NewLine),
                  {1540, 4000, 20, 10 - Hour, Said::Fresh}}},
        // The first datagrams on the new line lie more than a second behind, the next ones less:
        // on the same line, they are still taken within a second.
        Scenario{"SteppedBackByLittleMoreThanASecond",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - 1100, Said::Stale},
                  at(1520, 10 - 1100, Said::NewLine),
                  {1540, 3000, 20, 10 - 1100, Said::Fresh}}},
        // Never more than a second behind: newer again within that second, by the plain rule.
        Scenario{"SteppedBackByLessThanASecondAndATick",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 2000, 20, 10 - 1010, Said::Stale},
                  {2020, 3000, 20, 10 - 1010, Said::Fresh}}},
        Scenario{"SteppedForwardIsNewerAtOnce", {{0, 1000, 20, 10, Said::Fresh}, {1020, 2000, 20, 10 + Hour, Said::Fresh}}},
        Scenario{"OvertakenDatagramsStayStale",
                 {{0, 1000, 20, 10, Said::Fresh},
                  stamped(1001, Baseline + 1010 - 20, Said::Stale),
                  stamped(1002, Baseline + 1010 - 999, Said::Stale),
                  {1020, 1040, 20, 10, Said::Fresh},
                  // held up by more than a second, a few in a row while the stream goes on
                  stamped(1050, Baseline + 10 - 500, Said::Stale),
                  stamped(1055, Baseline + 10 - 480, Said::Stale),
                  {1060, 1300, 20, 10, Said::Fresh},
                  stamped(1301, Baseline + 10 - 460, Said::Stale),
                  {1320, 3000, 20, 10, Said::Fresh}}},
        // Repeats of accepted datagrams: at once, long after while the stream goes on, and a
        // second's worth in a burst after the stream has stopped.
        Scenario{"RepeatsAreNeverTakenTwice",
                 {{0, 1000, 20, 10, Said::Fresh},
                  stamped(1001, Baseline + 1010, Said::Stale),
                  {1020, 5000, 20, 10, Said::Fresh},
                  stamped(5001, Baseline + 510, Said::Stale),
                  {5020, 5500, 20, 10, Said::Fresh},
                  stamped(5501, Baseline + 4010, Said::Stale),
                  {5520, 6000, 20, 10, Said::Fresh},
                  // the stamps of 4010..5010, a second's worth, within 50 ms
                  {9000, 9050, 1, 4010 - 9000 * 20, Said::Stale, Main, false, 20},
                  {9060, 9080, 20, 10, Said::Fresh}}},
        // The datagrams that waited for a new line, and its first one taken, sent again.
        Scenario{"RepeatsOfANewLineAreNeverTakenTwice",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - Hour, Said::Stale},
                  at(1520, 10 - Hour, Said::NewLine),
                  stamped(1521, Baseline + 1520 + 10 - Hour, Said::Stale),
                  stamped(1522, Baseline + 1500 + 10 - Hour, Said::Stale),
                  stamped(1523, Baseline + 1020 + 10 - Hour, Said::Stale),
                  {1540, 2000, 20, 10 - Hour, Said::Fresh}}},
        // Datagrams of the line left, overtaken by the new one or repeated, are newer than the new
        // line's but not than the highest taken: they stay stale and do not take the old line back.
        Scenario{"TheLineLeftStaysLeft",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - Hour, Said::Stale},
                  at(1520, 10 - Hour, Said::NewLine),
                  stamped(1530, Baseline + 1000 + 10, Said::Stale),
                  stamped(1531, Baseline + 990, Said::Stale),
                  {1540, 1600, 20, 10 - Hour, Said::Fresh},
                  stamped(2500, Baseline + 1000 + 5, Said::Stale),
                  {2520, 3000, 20, 10 - Hour, Said::Fresh}}},
        // A clock put right again after a step back runs on the line it left: newer than ever.
        Scenario{"SteppedBackThenPutRight",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - Hour, Said::Stale},
                  at(1520, 10 - Hour, Said::NewLine),
                  {1540, 5000, 20, 10 - Hour, Said::Fresh},
                  {5020, 6000, 20, 10, Said::Fresh}}},
        // A step forward that stops short of the line left: a new line too.
        Scenario{"SteppedBackThenForwardPartOfTheWay",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1500, 20, 10 - Hour, Said::Stale},
                  at(1520, 10 - Hour, Said::NewLine),
                  {1540, 5000, 20, 10 - Hour, Said::Fresh},
                  {5020, 5500, 20, 10 - Hour / 2, Said::Stale},
                  at(5520, 10 - Hour / 2, Said::NewLine),
                  {5540, 6000, 20, 10 - Hour / 2, Said::Fresh}}},
        // Two stepped back in a row: the second step starts its own wait.
        Scenario{"TwoStepsInARow",
                 {{0, 1000, 20, 10, Said::Fresh},
                  {1020, 1300, 20, 10 - Hour, Said::Stale},
                  {1320, 1800, 20, 10 - 2 * Hour, Said::Stale},
                  at(1820, 10 - 2 * Hour, Said::NewLine),
                  {1840, 2000, 20, 10 - 2 * Hour, Said::Fresh}}},
        // A sender that sends once a second is taken at its first datagram half a second or more
        // into its new line: its second.
        Scenario{"ASlowSenderSteppedBack",
                 {{0, 5000, 1000, 10, Said::Fresh},
                  at(6000, 10 - Hour, Said::Stale),
                  at(7000, 10 - Hour, Said::NewLine),
                  {8000, 9000, 1000, 10 - Hour, Said::Fresh}}},
        // Each sender on its own clock: the one far behind is served, and the one ahead does not
        // starve it.
        Scenario{"SendersApart",
                 {{0, 480, 20, -180000, Said::Stale, Other},
                  at(490, 0, Said::Fresh),
                  at(500, -180000, Said::NewLine, Other),
                  at(510, 0, Said::Fresh),
                  {520, 3000, 20, -180000, Said::Fresh, Other}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SenderTimeLines, SaysHowFarTheNewLineLiesBehind)
{
    const auto start = SenderTimeLines::Clock::time_point{} + 1h;
    SenderTimeLines lines(Baseline, start);
    std::vector<std::string> said;
    const auto send = [&](netdmx::Ipv4 sender, int ms, std::int64_t line) {
        const StampVerdict verdict = lines.judge(sender, Baseline + line + ms, start + std::chrono::milliseconds(ms));
        if (verdict.timeLine)
            said.push_back(TimeLineText(sender, *verdict.timeLine));
    };
    for (int ms = 0; ms <= 600; ms += 20)
        send(Other, ms, -180000);
    for (int ms = 0; ms <= 1000; ms += 20)
        send(Main, ms, 10);
    for (int ms = 1020; ms <= 1600; ms += 20)
        send(Main, ms, 10 - Hour);
    for (int ms = 1620; ms <= 2200; ms += 20)
        send(Main, ms, 10 - Hour / 2);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "UDP: show player 198.18.7.3 stamps its frames 180.0 s behind this PC's clock; they are taken "
                        "on its own time line",
                        "UDP: the clock of show player 198.18.7.2 stepped back by 3600.0 s; its frames are taken on "
                        "the new time line",
                        "UDP: the clock of show player 198.18.7.2 stepped forward by 1800.0 s; its frames are taken "
                        "on the new time line"}));
}

TEST(SenderTimeLines, KeepsAtMostItsSizeAndLetsGoOfTheLongestSilent)
{
    const auto start = SenderTimeLines::Clock::time_point{} + 1h;
    SenderTimeLines lines(Baseline, start);
    const auto send = [&](netdmx::Ipv4 sender, std::chrono::milliseconds at, std::int64_t stamp) {
        return lines.judge(sender, stamp, start + at);
    };
    const netdmx::Ipv4 first = 0xC6120000;
    for (netdmx::Ipv4 n = 0; n < SenderTimeLines::MaxSenders; ++n)
        ASSERT_TRUE(send(first + n, 1000ms, Baseline + 1000 + n).fresh) << n;
    // One more: refused, said once.
    const StampVerdict refused = send(first + 100, 2000ms, Baseline + 2000);
    EXPECT_FALSE(refused.fresh);
    EXPECT_TRUE(refused.tableFull);
    const StampVerdict again = send(first + 101, 2001ms, Baseline + 2001);
    EXPECT_FALSE(again.fresh);
    EXPECT_FALSE(again.tableFull);
    // Those known go on meanwhile; all but the first keep sending.
    for (netdmx::Ipv4 n = 1; n < SenderTimeLines::MaxSenders; ++n)
        ASSERT_TRUE(send(first + n, 10999ms, Baseline + 10999).fresh) << n;
    EXPECT_FALSE(send(first + 100, 10999ms, Baseline + 10999).fresh);  // the first is silent for 9999 ms only
    // Silent for 10 s: a newcomer takes its place, and the table may be said full again.
    EXPECT_TRUE(send(first + 100, 11000ms, Baseline + 11000).fresh);
    const StampVerdict forgotten = send(first, 11001ms, Baseline + 11001);
    EXPECT_FALSE(forgotten.fresh);
    EXPECT_TRUE(forgotten.tableFull);
}

}  // namespace
