// The way from the receivers into the frame store, on a clock of the test's own: every address
// and every frame as it comes without settings; only the senders allowed; of a main and a backup
// only the valid frames of the one taken, each switch said once in the log and on standard error;
// and the show players as the Outputs dialog lists them.
#include "intake/showPlayerGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recordingReporter.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr char Main[] = "198.18.7.2";
constexpr char Backup[] = "198.18.7.3";
constexpr char Other[] = "198.18.7.9";

Bytes frameOf(std::uint8_t level, int skew = 0)
{
    Bytes frame(1024, level);
    frame.push_back(static_cast<std::uint8_t>(FrameSum(frame.data(), frame.size()) + skew));
    return frame;
}

ShowPlayerSettings mainAndBackup(int failoverMs = 1000)
{
    ShowPlayerSettings settings;
    settings.main = *netdmx::ParseIpv4(Main);
    settings.backup = *netdmx::ParseIpv4(Backup);
    settings.failoverMs = failoverMs;
    return settings;
}

class ShowPlayerGateTest : public ::testing::Test {
protected:
    // Offers a frame of `level` from `sender` at `at` ms after the start.
    bool offer(const char* sender, int at, std::uint8_t level, int skew = 0)
    {
        const Bytes frame = frameOf(level, skew);
        return gate.Store(sender, frame.data(), static_cast<std::int32_t>(frame.size()), start + std::chrono::milliseconds(at));
    }
    // The level of the pending frame's first channel; -1 when nothing is pending.
    int pendingLevel()
    {
        std::lock_guard lock(store.FrameLock);
        return store.InputCount > 0 ? store.InputBuffer[0] : -1;
    }

    const ShowPlayerGate::Clock::time_point start = ShowPlayerGate::Clock::time_point{} + 1h;
    FrameStore store;
    RecordingReporter reporter;
    ShowPlayerGate gate{store, reporter};
};

TEST_F(ShowPlayerGateTest, WithoutSettingsEveryAddressAndEveryFrameAsItComes)
{
    for (const char* sender : {Main, Other, "127.0.0.1", "0.0.0.0", "no address"})
        EXPECT_TRUE(gate.Admits(sender)) << sender;
    EXPECT_TRUE(offer(Main, 0, 10));
    EXPECT_TRUE(offer(Other, 1, 20, 1));  // a bad checksum too, which the tick drops
    EXPECT_EQ(pendingLevel(), 20);
    const Bytes nothing;
    EXPECT_TRUE(gate.Store(Main, nothing.data(), 0));  // an empty frame empties the mailbox
    EXPECT_EQ(pendingLevel(), -1);
    EXPECT_TRUE(reporter.lines().empty());
}

TEST_F(ShowPlayerGateTest, AdmitsOnlyTheNetworksAllowed)
{
    ShowPlayerSettings settings;
    settings.allow = {*ParseAllowedNetwork("198.18.7.0/24"), *ParseAllowedNetwork("198.19.1.3")};
    gate.Use(settings, start);
    struct Case {
        const char* sender;
        bool admitted;
    };
    const Case cases[] = {{Main, true},          {"198.18.7.255", true}, {"198.18.8.2", false},
                          {"198.19.1.3", true},  {"198.19.1.4", false},  {"127.0.0.1", false},
                          {"no address", false}};
    for (const Case& c : cases)
        EXPECT_EQ(gate.Admits(c.sender), c.admitted) << c.sender;
    // What is admitted is stored as it comes, as without settings.
    EXPECT_TRUE(offer(Main, 0, 30, 1));
    EXPECT_EQ(pendingLevel(), 30);

    gate.Use(ShowPlayerSettings{}, start);
    EXPECT_TRUE(gate.Admits("198.18.8.2"));
}

TEST_F(ShowPlayerGateTest, OfAMainAndABackupOnlyTheValidFramesOfTheOneTaken)
{
    gate.Use(mainAndBackup(), start);
    EXPECT_TRUE(gate.Admits(Main));
    EXPECT_TRUE(gate.Admits(Backup));
    EXPECT_FALSE(gate.Admits(Other));

    EXPECT_TRUE(offer(Main, 0, 1));
    EXPECT_FALSE(offer(Backup, 10, 2));
    EXPECT_FALSE(offer(Main, 20, 3, 1)) << "a bad checksum does not empty the mailbox";
    EXPECT_EQ(pendingLevel(), 1);
    EXPECT_FALSE(offer(Backup, 999, 4));
    EXPECT_TRUE(offer(Backup, 1000, 5));
    EXPECT_TRUE(gate.BackupServes());
    EXPECT_EQ(pendingLevel(), 5);
    EXPECT_FALSE(offer(Main, 1010, 6, 1)) << "a bad frame of the main does not bring it back";
    EXPECT_TRUE(gate.BackupServes());
    EXPECT_TRUE(offer(Main, 1020, 7));
    EXPECT_FALSE(gate.BackupServes());
    EXPECT_FALSE(offer(Backup, 1030, 8));
    EXPECT_EQ(pendingLevel(), 7);

    const std::vector<RecordingReporter::Line> lines = reporter.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "backup show player 198.18.7.3 takes over");
    EXPECT_EQ(lines[1].text, "main show player 198.18.7.2 is back");
    for (const RecordingReporter::Line& line : lines)
        EXPECT_EQ(line.to, ReportTo::Both);
}

// At the tick that finds the main silent for the failover time, the backup's newest frame.
TEST_F(ShowPlayerGateTest, AtTheTickTheBackupsNewestFrameWhenTheMainHasBeenSilentLongEnough)
{
    gate.Use(mainAndBackup(), start);
    gate.Tick(start + 5s);
    EXPECT_EQ(pendingLevel(), -1) << "nothing from the backup";
    EXPECT_TRUE(offer(Main, 5000, 1));
    store.TakeFrame();
    EXPECT_FALSE(offer(Backup, 5010, 2));
    EXPECT_FALSE(offer(Backup, 5990, 3, 1)) << "a bad frame is not kept";
    EXPECT_FALSE(offer(Backup, 5995, 4));
    gate.Tick(start + 5999ms);
    EXPECT_EQ(pendingLevel(), -1);
    gate.Tick(start + 6000ms);
    EXPECT_EQ(pendingLevel(), 4);
    EXPECT_TRUE(gate.BackupServes());
    EXPECT_EQ(reporter.count("backup show player 198.18.7.3 takes over"), 1u);
    store.TakeFrame();
    gate.Tick(start + 6020ms);
    EXPECT_EQ(pendingLevel(), -1) << "taken once";

    ShowPlayerGate alone{store, reporter};  // without a main the tick does nothing
    alone.Tick(start + 1h);
    EXPECT_EQ(pendingLevel(), -1);
}

TEST_F(ShowPlayerGateTest, NewSettingsRestartTheFailoverOnlyWhenItsOwnChange)
{
    gate.Use(mainAndBackup(), start);
    EXPECT_TRUE(offer(Backup, 1000, 5));
    ShowPlayerSettings same = mainAndBackup();
    gate.Use(same, start + 1100ms);  // the same show players: the backup goes on
    EXPECT_TRUE(gate.BackupServes());
    EXPECT_TRUE(offer(Backup, 1200, 6));

    gate.Use(mainAndBackup(500), start + 2000ms);  // another failover time: the main is awaited again
    EXPECT_FALSE(gate.BackupServes());
    EXPECT_FALSE(offer(Backup, 2499, 7));
    EXPECT_TRUE(offer(Backup, 2500, 8));
    EXPECT_EQ(reporter.count("takes over"), 2u);
}

TEST_F(ShowPlayerGateTest, ListsTheMainAndTheBackupFirstAndEachAddressOnce)
{
    gate.Use(mainAndBackup(), start);
    const std::vector<ShowPlayerCount> counts = {
        {FrameProtocol::Tcp, Backup, 10, 0, 10, 20.0, 200ms},
        {FrameProtocol::Udp, Backup, 5, 0, 5, 5.0, 1500ms},
        {FrameProtocol::Udp, "198.18.7.4", 3, 0, 3, 0.0, 5s},
    };
    const std::vector<ListedShowPlayer> listed = gate.List(counts);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].address, Main);
    EXPECT_EQ(listed[0].role, ListedShowPlayer::Role::Main);
    EXPECT_FALSE(listed[0].live) << "not heard yet";
    EXPECT_EQ(listed[1].address, Backup);
    EXPECT_EQ(listed[1].role, ListedShowPlayer::Role::Backup);
    EXPECT_TRUE(listed[1].live);
    EXPECT_DOUBLE_EQ(listed[1].framesPerSecond, 25.0);
    EXPECT_EQ(listed[2].role, ListedShowPlayer::Role::Other);
    EXPECT_FALSE(listed[2].live);

    gate.Use(ShowPlayerSettings{}, start);
    EXPECT_EQ(gate.List({}).size(), 0u);
}

}  // namespace
