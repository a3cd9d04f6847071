// Main and backup show players, frame by frame on a clock of the test's own: the backup only while
// the main has been silent for the failover time, the main again at its next frame, each switch
// said once.
#include "intake/failover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr netdmx::Ipv4 Main = 0xC6120702;    // 198.18.7.2
constexpr netdmx::Ipv4 Backup = 0xC6120703;  // 198.18.7.3
constexpr netdmx::Ipv4 Other = 0xC6120704;

constexpr char TakesOver[] = "backup show player 198.18.7.3 takes over";
constexpr char IsBack[] = "main show player 198.18.7.2 is back";

// A valid frame from `sender` at `at` ms after the start: whether it is taken, and what is said.
struct Frame {
    int at;
    netdmx::Ipv4 sender;
    bool taken;
    const char* said = nullptr;
};

struct Scenario {
    const char* name;
    int failoverMs;
    std::vector<Frame> frames;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FailoverScenario : public testing::TestWithParam<Scenario> {};

TEST_P(FailoverScenario, TakesTheMainWhileItSendsAndTheBackupWhileItIsSilent)
{
    const auto start = Failover::Clock::time_point{} + 1h;
    Failover failover(Main, Backup, std::chrono::milliseconds(GetParam().failoverMs), start);
    for (const Frame& frame : GetParam().frames) {
        const Failover::Decision decision = failover.validFrame(frame.sender, start + std::chrono::milliseconds(frame.at));
        EXPECT_EQ(decision.take, frame.taken) << "at " << frame.at;
        EXPECT_EQ(decision.line.value_or(""), std::string(frame.said ? frame.said : "")) << "at " << frame.at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FailoverScenario,
    testing::Values(
        Scenario{"BothSendTheMainIsTaken",
                 1000,
                 {{0, Main, true}, {10, Backup, false}, {990, Main, true}, {1500, Backup, false}, {1519, Main, true}}},
        Scenario{"TheBackupAfterTheFailoverTimeTheMainBackAtOnce",
                 1000,
                 {{0, Main, true},
                  {20, Backup, false},
                  {999, Backup, false},
                  {1000, Backup, true, TakesOver},
                  {1020, Backup, true},
                  {5000, Backup, true},
                  {5001, Main, true, IsBack},
                  {5002, Backup, false},
                  {6000, Backup, false},
                  {6001, Backup, true, TakesOver}}},
        Scenario{"NoMainSinceTheStart", 1000, {{10, Backup, false}, {1000, Backup, true, TakesOver}, {1200, Main, true, IsBack}}},
        Scenario{"ASilentMainAndASilentBackupSayNothing",
                 100,
                 {{0, Main, true}, {60000, Main, true}, {60099, Backup, false}, {60100, Backup, true, TakesOver}}},
        Scenario{"FramesAMomentOutOfOrderDoNotMoveTheMainBack",
                 100,
                 {{1000, Main, true}, {990, Main, true}, {1099, Backup, false}, {1100, Backup, true, TakesOver}}},
        Scenario{"AnyOtherSenderIsNotTaken", 100, {{0, Other, false}, {5000, Other, false}, {5001, Backup, true, TakesOver}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Asked at each tick: the backup takes over as the failover time passes, its newest frame shown at
// once, when it has sent since the main's last frame; never on a frame older than the main's.
TEST(Failover, AtTheTickTheBackupTakesOverAsTheTimePassesWithItsNewestFrame)
{
    const auto start = Failover::Clock::time_point{} + 1h;
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    Failover failover(Main, Backup, 1s, start);
    EXPECT_FALSE(failover.silence(at(5000)).take) << "nothing from the backup yet";
    EXPECT_TRUE(failover.validFrame(Main, at(5000)).take);
    EXPECT_FALSE(failover.validFrame(Backup, at(5010)).take);
    EXPECT_FALSE(failover.silence(at(5999)).take);
    const Failover::Decision due = failover.silence(at(6000));
    EXPECT_TRUE(due.take);
    EXPECT_EQ(due.line.value_or(""), TakesOver);
    EXPECT_TRUE(failover.backupServes());
    EXPECT_FALSE(failover.silence(at(6020)).take) << "once";
    EXPECT_TRUE(failover.validFrame(Backup, at(6030)).take);
    EXPECT_EQ(failover.validFrame(Main, at(6040)).line.value_or(""), IsBack);
    // The backup silent since before the main's last frame: nothing of it is taken at the tick.
    EXPECT_FALSE(failover.silence(at(9000)).take);
    EXPECT_FALSE(failover.backupServes());
    const Failover::Decision frame = failover.validFrame(Backup, at(9001));
    EXPECT_TRUE(frame.take);
    EXPECT_EQ(frame.line.value_or(""), TakesOver);

    Failover alone(Main, std::nullopt, 1s, start);
    EXPECT_FALSE(alone.silence(at(9000)).take);
}

TEST(Failover, WithoutABackupOnlyTheMainIsTaken)
{
    const auto start = Failover::Clock::time_point{} + 1h;
    Failover failover(Main, std::nullopt, 1s, start);
    EXPECT_FALSE(failover.validFrame(Backup, start + 5s).take);
    const Failover::Decision main = failover.validFrame(Main, start + 6s);
    EXPECT_TRUE(main.take);
    EXPECT_FALSE(main.line);
    EXPECT_FALSE(failover.backupServes());
}

}  // namespace
