// Two show players on loopback, at 127.0.0.1 and 127.0.0.2: UDP stamps compared per sender, so the
// one with the later clock does not starve the other; a main and a backup over TCP, the backup's
// frames taken only while the main is silent, the main's again at once; a third sender refused.
// Linux only: under Wine a socket bound to 127.0.0.2 sends from 127.0.0.1 (the Windows program's
// show players on hosts of their own are in the test network's end-to-end cases).
#include <chrono>
#include <optional>
#include <thread>

#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"
#include "receiverFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t Second = 0x7F000002;  // 127.0.0.2
constexpr std::uint32_t Third = 0x7F000003;

class TwoShowPlayers : public ListeningReceivers {
protected:
    bool pendingBecomes(const Bytes& frame) { return pumpUntil([&] { return pending() == frame; }, 5s); }
};

TEST_F(TwoShowPlayers, UdpStampsAreComparedWithTheSendersOwn)
{
    loopback::UdpPeer later;                 // 127.0.0.1, its clock a minute ahead
    loopback::UdpPeer earlier(0, Second);    // its clock half a minute ahead
    loopback::UdpPeer earlierReplies(replyPeer.localPort(), Second);
    const std::int64_t now = StampBaseline(sys::localNow());
    struct Step {
        loopback::UdpPeer& from;
        loopback::UdpPeer& replies;
        std::int64_t stamp;
        bool acknowledged;
    };
    const Step steps[] = {
        {later, replyPeer, now + 60000, true},
        {earlier, earlierReplies, now + 30000, true},   // below the other's, its own first
        {later, replyPeer, now + 60000, false},         // a repeat
        {earlier, earlierReplies, now + 30000, false},  // a repeat
        {earlier, earlierReplies, now + 30020, true},
        {later, replyPeer, now + 60020, true},
        {earlier, earlierReplies, now + 30019, false},  // overtaken
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stamp - now);
        const Bytes frame = fullFrame(static_cast<std::uint8_t>(step.stamp));
        ASSERT_TRUE(step.from.sendTo(udpPort, datagram(frame, step.stamp)));
        const auto ack = acknowledgementAt(step.replies, step.acknowledged ? 5000ms : 300ms);
        ASSERT_EQ(ack.has_value(), step.acknowledged);
        if (ack) {
            EXPECT_EQ(ack->bytes, stampBytes(step.stamp));
            EXPECT_EQ(pending(), frame);
        }
    }
    EXPECT_FALSE(replyPeer.receive(0)) << "each acknowledgement goes to its own sender";
    EXPECT_FALSE(earlierReplies.receive(0));
    EXPECT_EQ(udp.TimeLines.LastStamp(Loopback), now + 60020);
    EXPECT_EQ(udp.TimeLines.LastStamp(Second), now + 30020);
}

TEST_F(TwoShowPlayers, TheBackupOnlyWhileTheMainIsSilentTheMainAgainAtOnce)
{
    ShowPlayerSettings settings;
    settings.main = Loopback;
    settings.backup = Second;
    settings.failoverMs = 300;
    gate.Use(settings);
    loopback::TcpPeer main(tcpPort);
    loopback::TcpPeer backup(tcpPort, -1, Second);
    ASSERT_TRUE(main.connected() && backup.connected());

    const Bytes fromMain = fullFrame(10);
    ASSERT_EQ(exchange(main, fromMain), fromMain.back());
    ASSERT_TRUE(pendingBecomes(fromMain));
    const Bytes early = fullFrame(11);
    ASSERT_EQ(exchange(backup, early), early.back()) << "the backup is acknowledged all the time";
    EXPECT_EQ(pending(), fromMain);

    std::this_thread::sleep_for(400ms);  // the main silent for longer than the failover time
    const Bytes takeOver = fullFrame(12);
    ASSERT_EQ(exchange(backup, takeOver), takeOver.back());
    EXPECT_TRUE(pendingBecomes(takeOver));
    const Bytes back = fullFrame(13);
    ASSERT_EQ(exchange(main, back), back.back());
    EXPECT_TRUE(pendingBecomes(back));
    const Bytes late = fullFrame(14);
    ASSERT_EQ(exchange(backup, late), late.back());
    EXPECT_EQ(pending(), back);

    EXPECT_EQ(reporter.count("backup show player 127.0.0.2 takes over"), 1u);
    EXPECT_EQ(reporter.count("main show player 127.0.0.1 is back"), 1u);

    // Neither the main nor the backup: refused as the connection is accepted.
    loopback::TcpPeer third(tcpPort, -1, Third);
    ASSERT_TRUE(third.connected());
    EXPECT_TRUE(third.closedByPeer(5000));
    EXPECT_EQ(reporter.count("Refused connection from 127.0.0.3: not an allowed show player"), 1u);
    EXPECT_EQ(pending(), back);
}

}  // namespace
