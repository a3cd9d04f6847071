#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"
#include "receiverFixture.h"

namespace {

using namespace std::chrono_literals;

class UdpReceiverAlone : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        start();
        ASSERT_TRUE(udp.fUDPServer.active());
        next = StampBaseline(sys::localNow()) + 60000;  // well after the listener's start
    }

    // Runs the GUI thread until an acknowledgement arrives.
    std::optional<loopback::Datagram> acknowledgement()
    {
        std::optional<loopback::Datagram> ack;
        pumpUntil([&] { return (ack = replyPeer.receive(0)).has_value(); }, 10s);
        return ack;
    }
    // Sends a frame with a fresh stamp and checks that the very next acknowledgement is its one,
    // which shows that everything sent before it was dropped unanswered.
    void expectNextAcknowledgedIsFresh(const Bytes& frame)
    {
        const std::int64_t stamp = next++;
        ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, stamp)));
        const auto ack = acknowledgement();
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(ack->bytes, stampBytes(stamp));
        EXPECT_EQ(pending(), frame);
    }

    loopback::UdpPeer sender;
    std::int64_t next = 0;  // the next fresh stamp
};

TEST_F(UdpReceiverAlone, FullDatagramIsAcknowledgedToTheReplyPortAndStored)
{
    const Bytes frame = fullFrame(1);
    const Bytes d = datagram(frame, next);
    ASSERT_TRUE(sender.sendTo(udpPort, d));
    const auto ack = acknowledgement();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->bytes, Bytes(d.end() - 8, d.end()));
    EXPECT_EQ(pending(), frame);
    EXPECT_FALSE(sender.receive(200).has_value());  // never to the datagram's source port

    // All acknowledgements leave from one local port.
    ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, next + 1)));
    const auto second = acknowledgement();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->sourcePort, ack->sourcePort);
}

TEST_F(UdpReceiverAlone, OnlyStrictlyNewerStampsAreAccepted)
{
    const Bytes accepted = fullFrame(1);
    expectNextAcknowledgedIsFresh(accepted);
    const std::int64_t last = next - 1;
    struct Case {
        const char* name;
        std::int64_t stamp;
    };
    const Case stale[] = {
        {"repeated", last},
        {"older", last - 1},
        {"top bit set", INT64_MIN + 5},
        {"counter from 0", 0},
    };
    for (const Case& c : stale) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sender.sendTo(udpPort, datagram(fullFrame(9), c.stamp)));
        expectNextAcknowledgedIsFresh(fullFrame(static_cast<std::uint8_t>(next)));
    }
}

TEST_F(UdpReceiverAlone, DatagramSizesAtTheLimits)
{
    struct Case {
        const char* name;
        std::size_t size;  // from 8 bytes on, the last 8 are a fresh stamp
        bool accepted;     // acknowledged with its last 8 bytes and its frame stored
    };
    const Case cases[] = {
        {"7 bytes", 7, false},
        {"8 bytes: stamp only", 8, true},
        {"1060 bytes", 1060, true},
        {"1061 bytes", 1061, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSentinel();
        const Bytes d = c.size < 8 ? Bytes(c.size, 0x7F) : datagram(Bytes(c.size - 8, 0x33), next++);
        ASSERT_TRUE(sender.sendTo(udpPort, d));
        if (c.accepted) {
            const auto ack = acknowledgement();
            ASSERT_TRUE(ack.has_value());
            EXPECT_EQ(ack->bytes, Bytes(d.end() - 8, d.end()));
            // With 8 bytes the pending frame is discarded.
            EXPECT_EQ(pending(), Bytes(d.begin(), d.end() - 8));
        } else {
            pumpFor(300ms);
            EXPECT_EQ(pending(), sentinel);
            expectNextAcknowledgedIsFresh({1, 2, 3, 6});
        }
    }
}

TEST_F(UdpReceiverAlone, AFailedAcknowledgementLeavesTheFrameUnstoredAndItsStampUsed)
{
    storeSentinel();
    udp.UdpReplyPort = 0;  // the socket layer refuses to send there
    const std::int64_t stamp = next++;
    const Bytes d = datagram(fullFrame(2), stamp);
    ASSERT_TRUE(sender.sendTo(udpPort, d));
    ASSERT_TRUE(pumpUntil([&] { return udp.TimeLines.LastStamp(Loopback) == stamp; }));
    EXPECT_EQ(pending(), sentinel);

    udp.UdpReplyPort = replyPeer.localPort();
    ASSERT_TRUE(sender.sendTo(udpPort, d));  // a repeat is stale now
    expectNextAcknowledgedIsFresh(fullFrame(3));
}

TEST_F(UdpReceiverAlone, AnAcknowledgementToAClosedReplyPortBreaksNeitherTheListenerNorTheNextOne)
{
    udp.UdpReplyPort = loopback::freeUdpPort();  // a show player that closed its reply port
    for (std::uint8_t round = 0; round < 2; ++round) {
        const std::int64_t stamp = next++;
        const Bytes frame = fullFrame(static_cast<std::uint8_t>(10 + round));
        ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, stamp)));
        ASSERT_TRUE(pumpUntil([&] { return udp.TimeLines.LastStamp(Loopback) == stamp; }));
        EXPECT_EQ(pending(), frame) << "acknowledged into the void, and stored";
        std::this_thread::sleep_for(50ms);  // the system's "port unreachable" arrives meanwhile
    }
    udp.UdpReplyPort = replyPeer.localPort();
    expectNextAcknowledgedIsFresh(fullFrame(12));
}

TEST_F(UdpReceiverAlone, DeactivationRunsADatagramBeingHandedOver)
{
    const Bytes frame = fullFrame(4);
    ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, next)));
    // Without running events here, the listener receives it and waits for the GUI thread.
    std::this_thread::sleep_for(500ms);
    udp.fUDPServer.deactivate();
    EXPECT_FALSE(udp.fUDPServer.active());
    EXPECT_EQ(pending(), frame);
    const auto ack = replyPeer.receive(5000);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->bytes, stampBytes(next));
}

using UdpListenerStart = WindowReceiverTest;

TEST_F(UdpListenerStart, PortInUseShowsTheErrorBoxAndStaysInactiveWhileTcpRuns)
{
    loopback::UdpPeer blocker(udpPort);
    start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Receive Data From LumetoNet");
    EXPECT_EQ(boxes[0].text, "Could not bind socket. Address and port are already in use.");
    EXPECT_TRUE(boxes[0].error);
    EXPECT_FALSE(bridge->Udp.fUDPServer.active());
    EXPECT_TRUE(bridge->Tcp.fTCPServer.active());
    form->statusTimerTimer(form.get());
    EXPECT_EQ(form->LabelStatusUDP.caption(), "Disabled");
    EXPECT_EQ(form->LabelStatusTCP.caption(), "Enabled");
}

using UdpListenerRestart = ReceiverTest;

TEST_F(UdpListenerRestart, StartingAgainWhileActiveKeepsThePortAndRestartsTheBaseline)
{
    start();
    const int port = udp.fUDPServer.localPort();
    udp.TimeLines = SenderTimeLines(0, SenderTimeLines::Clock::now());
    udp.StartUdpListen(std::to_string(udpPort), "x");
    EXPECT_TRUE(udp.fUDPServer.active());
    EXPECT_EQ(udp.fUDPServer.localPort(), port);
    EXPECT_GT(udp.TimeLines.LastStamp(Loopback), StampBaseline({2024, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(udp.UdpReplyPort, 20002);
}

}  // namespace
