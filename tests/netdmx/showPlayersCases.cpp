// Show players on hosts of their own in the test network (addresses of the node side), sending to
// the real bridge on the bridge side, as both programs must pass it: the backup's frames reach
// the preview's regions only once the main has been silent for the failover time, the main's
// again at once; a sender not allowed is not answered and changes nothing; a UDP sender whose
// clock is an hour behind is answered within a second.
#include <algorithm>
#include <atomic>
#include <thread>

#include "frameMessage.h"
#include "showPlayersCases.h"
#include "stamp.h"

using namespace std::chrono_literals;

namespace netdmxTest {

namespace {

using Clock = ShowPlayersInTheNetwork::Clock;
using Look = ShowPlayersInTheNetwork::Look;

// A show player that sends a frame every 20 ms on a thread of its own, over TCP or UDP, until it
// is stopped, and notes when the first answer came and how many did.
class PacedPlayer {
public:
    enum class Over { Tcp, Udp };
    PacedPlayer(ShowPlayerHost& host, std::vector<std::uint8_t> frame, Over over)
        : host_(host), frame_(std::move(frame)), over_(over)
    {
    }
    ~PacedPlayer() { stop(); }
    void start()
    {
        thread_ = std::thread([this] {
            std::int64_t stamp = 0;
            for (int i = 0; !stop_ && i < 3000; ++i) {  // at most a minute
                stamp = sender::nextStamp(sender::localStampNow(), stamp);
                const bool answered = over_ == Over::Tcp ? host_.sendTcp(frame_, 500ms).has_value()
                                                         : host_.sendUdp(frame_, stamp, 20ms).has_value();
                if (answered && acknowledged_++ == 0)
                    firstAnswer_ = Clock::now().time_since_epoch().count();
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int acknowledged() const { return acknowledged_; }
    // When the first answer came; the clock's zero before.
    Clock::time_point firstAnswer() const { return Clock::time_point(Clock::duration(firstAnswer_.load())); }

private:
    ShowPlayerHost& host_;
    std::vector<std::uint8_t> frame_;
    Over over_;
    std::atomic<bool> stop_{false};
    std::atomic<int> acknowledged_{0};
    std::atomic<Clock::rep> firstAnswer_{0};
    std::thread thread_;
};

// The latest beginning of a look that found `levels`: what the regions showed up to then at least.
Clock::time_point latestShowing(const std::vector<Look>& looks, std::array<int, 2> levels)
{
    Clock::time_point latest{};
    for (const Look& seen : looks)
        if (seen.levels == levels)
            latest = std::max(latest, seen.began);
    return latest;
}

long long msOf(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

}  // namespace

std::unique_ptr<ShowPlayerHost> ShowPlayersInTheNetwork::host(const std::string& address)
{
    auto made = std::make_unique<ShowPlayerHost>(nodeSide().ns, address, bridgeSide().address);
    std::string error;
    EXPECT_TRUE(made->open(error)) << error;
    return made;
}

std::string ShowPlayersInTheNetwork::anotherHost(int number)
{
    std::string error;
    const std::string address = network_.addNodeAddress(number, error);
    EXPECT_FALSE(address.empty()) << error;
    return address;
}

ShowPlayersInTheNetwork::Look ShowPlayersInTheNetwork::look() const
{
    Look found{Clock::now(), {}, {-1, -1}};
    std::array<runner::UniverseLevels, 2> levels{};
    std::string error;
    if (bridge_->previewLevels(levels, error))
        found.levels = {levels[0][0], levels[1][0]};
    found.ended = Clock::now();
    return found;
}

std::vector<ShowPlayersInTheNetwork::Look> ShowPlayersInTheNetwork::looksUntil(std::array<int, 2> levels,
                                                                               std::chrono::milliseconds timeout) const
{
    std::vector<Look> looks;
    const auto until = Clock::now() + timeout;
    do {
        looks.push_back(look());
        std::this_thread::sleep_for(2ms);
    } while (looks.back().levels != levels && Clock::now() < until);
    return looks;
}

TEST_P(ShowPlayersInTheNetwork, TheBackupTakesOverAfterTheFailoverTimeAndGivesBackAtOnce)
{
    constexpr auto Failover = 600ms;
    constexpr auto OneTick = 21ms;
    constexpr auto BackupPace = 20ms;
    constexpr auto Slack = 250ms;  // the network, the scheduler, and a look at the regions under load
    const std::string mainAddress = nodeSide().address;
    const std::string backupAddress = anotherHost(3);
    const std::string strangerAddress = anotherHost(4);
    ASSERT_NO_FATAL_FAILURE(startBridge({"--main", mainAddress, "--backup", backupAddress, "--failover", "600"}));
    const auto main = host(mainAddress);
    const auto backup = host(backupAddress);
    const auto stranger = host(strangerAddress);

    const std::vector<std::uint8_t> fromMain = ShowPlayerHost::frame(10, 11);
    const std::vector<std::uint8_t> fromBackup = ShowPlayerHost::frame(200, 201);
    const std::vector<std::uint8_t> mainAgain = ShowPlayerHost::frame(50, 51);
    PacedPlayer backupPlayer(*backup, fromBackup, PacedPlayer::Over::Udp);

    // Both send: the main's frames (over TCP) are the ones shown; the backup is answered too. The
    // main first, as the failover time has passed since the bridge started.
    Clock::time_point lastSent{};
    Clock::time_point lastAnswered{};
    const auto sendMain = [&](const std::vector<std::uint8_t>& frame, std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            lastSent = Clock::now();
            ASSERT_EQ(main->sendTcp(frame), frame.back());
            lastAnswered = Clock::now();
            std::this_thread::sleep_for(20ms);
        }
    };
    ASSERT_NO_FATAL_FAILURE(sendMain(fromMain, 100ms));
    backupPlayer.start();  // the backup over UDP, from now on all along
    ASSERT_NO_FATAL_FAILURE(sendMain(fromMain, 400ms));
    EXPECT_EQ(looksUntil({10, 11}, 5s).back().levels, (std::array<int, 2>{10, 11}));
    EXPECT_GT(backupPlayer.acknowledged(), 0) << "the backup is answered while the main serves";

    // Neither the main nor the backup: closed unanswered, over TCP and UDP; nothing changes.
    EXPECT_FALSE(stranger->sendTcp(ShowPlayerHost::frame(99, 99)).has_value());
    EXPECT_TRUE(stranger->closedByBridge(2s));
    EXPECT_FALSE(stranger->sendUdp(ShowPlayerHost::frame(99, 99), sender::localStampNow(), 500ms).has_value());

    // The main falls silent: the regions keep its levels for the failover time, then the backup's.
    ASSERT_NO_FATAL_FAILURE(sendMain(fromMain, 100ms));
    const std::vector<Look> looks = looksUntil({200, 201}, Failover + 10s);
    ASSERT_EQ(looks.back().levels, (std::array<int, 2>{200, 201})) << "the backup never showed";
    for (const Look& seen : looks) {
        if (seen.ended < lastSent + Failover - 10ms) {
            EXPECT_EQ(seen.levels, (std::array<int, 2>{10, 11})) << "the backup before the failover time";
        }
    }
    // A look that began later than this and still found the main's levels would show the backup late.
    EXPECT_LE(latestShowing(looks, {10, 11}) - lastAnswered, Failover + BackupPace + OneTick + Slack)
        << "the backup shown by " << msOf(looks.back().ended - lastAnswered) << " ms after the main's last frame";

    // The main's next frame takes over again at once, and keeps it while both send.
    PacedPlayer mainPlayer(*main, mainAgain, PacedPlayer::Over::Tcp);
    mainPlayer.start();
    const std::vector<Look> back = looksUntil({50, 51}, 5s);
    ASSERT_EQ(back.back().levels, (std::array<int, 2>{50, 51}));
    EXPECT_LE(latestShowing(back, {200, 201}) - mainPlayer.firstAnswer(), OneTick + Slack)
        << "the main shown by " << msOf(back.back().ended - mainPlayer.firstAnswer()) << " ms after its frame";
    for (const auto until = Clock::now() + 600ms; Clock::now() < until;)
        EXPECT_EQ(look().levels, (std::array<int, 2>{50, 51}));
    mainPlayer.stop();
    backupPlayer.stop();

    EXPECT_TRUE(printsLine({"backup show player " + backupAddress + " takes over"}, 2s));
    EXPECT_TRUE(printsLine({"main show player " + mainAddress + " is back"}, 2s));
    EXPECT_EQ(linesWith("takes over").size(), 1u) << bridgeOutput();
    EXPECT_EQ(linesWith("is back").size(), 1u) << bridgeOutput();
}

TEST_P(ShowPlayersInTheNetwork, ASenderNotAllowedIsNotAnsweredAndChangesNothing)
{
    const std::string allowedAddress = nodeSide().address;
    const std::string strangerAddress = anotherHost(5);
    ASSERT_NO_FATAL_FAILURE(startBridge({"--allow", allowedAddress}));
    const auto allowed = host(allowedAddress);
    const auto stranger = host(strangerAddress);
    const std::vector<std::uint8_t> frame = ShowPlayerHost::frame(20, 21);
    ASSERT_EQ(allowed->sendTcp(frame), frame.back());
    ASSERT_EQ(looksUntil({20, 21}, 5s).back().levels, (std::array<int, 2>{20, 21}));

    EXPECT_FALSE(stranger->sendTcp(ShowPlayerHost::frame(99, 98)).has_value());
    EXPECT_TRUE(stranger->closedByBridge(2s));
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(stranger->sendUdp(ShowPlayerHost::frame(97, 96), sender::localStampNow() + i, 100ms).has_value());
    std::this_thread::sleep_for(100ms);  // five ticks
    EXPECT_EQ(look().levels, (std::array<int, 2>{20, 21}));

    // The show player allowed goes on being answered, over UDP too.
    const std::vector<std::uint8_t> next = ShowPlayerHost::frame(22, 23);
    const std::int64_t stamp = sender::localStampNow();
    EXPECT_EQ(allowed->sendUdp(next, stamp), stamp);
    EXPECT_EQ(looksUntil({22, 23}, 5s).back().levels, (std::array<int, 2>{22, 23}));
}

TEST_P(ShowPlayersInTheNetwork, AUdpSenderAnHourBehindIsAnsweredWithinASecond)
{
    ASSERT_NO_FATAL_FAILURE(startBridge({}));
    const auto player = host(nodeSide().address);
    const std::vector<std::uint8_t> frame = ShowPlayerHost::frame(70, 71);
    const std::int64_t hourBehind = -3600000;
    const auto first = Clock::now();
    std::optional<std::int64_t> answered;
    std::int64_t stamp = 0;
    while (!answered && Clock::now() - first < 5s) {
        stamp = sender::nextStamp(sender::localStampNow() + hourBehind, stamp);
        answered = player->sendUdp(frame, stamp, 20ms);
    }
    const auto after = Clock::now() - first;
    ASSERT_TRUE(answered.has_value()) << "no answer within 5 s; the bridge printed:\n" << bridgeOutput();
    EXPECT_LT(after, 1s) << msOf(after) << " ms";
    EXPECT_EQ(looksUntil({70, 71}, 5s).back().levels, (std::array<int, 2>{70, 71}));
    EXPECT_TRUE(printsLine({"UDP: show player " + nodeSide().address + " stamps its frames ",
                            " behind this PC's clock; they are taken on its own time line"},
                           2s));
}

}  // namespace netdmxTest
