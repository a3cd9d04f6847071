// The receivers on loopback with the show players chosen: a TCP peer that is not allowed is closed
// before a byte is read, unanswered, and told once a minute; a UDP datagram that is not allowed
// goes unanswered and changes nothing; a UDP sender whose clock is an hour behind this PC's is
// served within a second of its first datagram, and that is told once.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "app/showPlayersList.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"
#include "receiverFixture.h"

namespace {

using namespace std::chrono_literals;

class ShowPlayerReceivers : public ListeningReceivers {
protected:
    // Only the test network's show players: the tests' peers on loopback are not among them.
    void allowOnlyTheTestNetwork()
    {
        ShowPlayerSettings settings;
        settings.allow = {*ParseAllowedNetwork("198.18.0.0/15")};
        gate.Use(settings);
    }
    std::optional<loopback::Datagram> acknowledgement(std::chrono::milliseconds limit = 5s)
    {
        return acknowledgementAt(replyPeer, limit);
    }
    bool nothingCounted() { return players.counts(ShowPlayerTally::Clock::now()).empty(); }
};

TEST_F(ShowPlayerReceivers, ATcpPeerNotAllowedIsClosedBeforeAByteIsReadAndToldOnceAMinute)
{
    allowOnlyTheTestNetwork();
    storeSentinel();
    // One that sends nothing: a connection served would wait for its first byte for ever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        loopback::TcpPeer silent(tcpPort);
        ASSERT_TRUE(silent.connected());  // the system's handshake, before the bridge accepts it
        EXPECT_TRUE(silent.closedByPeer(5000)) << "attempt " << attempt;
    }
    // One that sends a whole message at once: no acknowledgement, nothing stored.
    loopback::TcpPeer sender(tcpPort);
    ASSERT_TRUE(sender.connected());
    sender.send(message(fullFrame(1)));  // may already fail: the bridge closes at once
    EXPECT_FALSE(sender.receiveByte(1000).has_value());
    EXPECT_EQ(pending(), sentinel);
    EXPECT_EQ(tcp.fTCPServer.connectionCount(), 0);
    EXPECT_TRUE(nothingCounted());
    EXPECT_EQ(reporter.count("Connected from"), 0u) << "no worker served it";
    const std::vector<RecordingReporter::Line> lines = reporter.lines();
    ASSERT_EQ(lines.size(), 1u) << "four refusals within the minute, one line";
    EXPECT_EQ(lines[0].text, "Refused connection from 127.0.0.1: not an allowed show player");
    EXPECT_EQ(lines[0].to, ReportTo::Log);

    // Every address again: the next connection is served.
    gate.Use(ShowPlayerSettings{});
    loopback::TcpPeer allowed(tcpPort);
    const Bytes frame = fullFrame(2);
    EXPECT_EQ(exchange(allowed, frame), frame.back());
    EXPECT_TRUE(pumpUntil([&] { return pending() == frame; }, 5s));
}

TEST_F(ShowPlayerReceivers, AConnectionNoLongerAllowedEndsAtItsNextMessageUnanswered)
{
    loopback::TcpPeer peer(tcpPort);
    const Bytes first = fullFrame(3);
    ASSERT_EQ(exchange(peer, first), first.back());
    ASSERT_TRUE(pumpUntil([&] { return pending() == first; }, 5s));
    allowOnlyTheTestNetwork();
    ASSERT_TRUE(peer.send(message(fullFrame(4))));
    EXPECT_TRUE(peer.closedByPeer(5000)) << "closed without an acknowledgement";
    EXPECT_EQ(pending(), first);
}

TEST_F(ShowPlayerReceivers, ADatagramNotAllowedIsNotAcknowledgedAndChangesNothing)
{
    allowOnlyTheTestNetwork();
    storeSentinel();
    const std::int64_t stamp = StampBaseline(sys::localNow()) + 60000;
    const Bytes frame = fullFrame(5);
    loopback::UdpPeer sender;
    ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, stamp)));
    EXPECT_FALSE(acknowledgement(500ms).has_value());
    EXPECT_EQ(pending(), sentinel);
    EXPECT_EQ(udp.TimeLines.LastStamp(Loopback), udp.TimeLines.Baseline());
    EXPECT_TRUE(nothingCounted());
    EXPECT_TRUE(reporter.lines().empty()) << "a refused datagram is not told";

    // The same datagram once every address is taken again: its stamp was never used.
    gate.Use(ShowPlayerSettings{});
    ASSERT_TRUE(sender.sendTo(udpPort, datagram(frame, stamp)));
    const auto ack = acknowledgement();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->bytes, stampBytes(stamp));
    EXPECT_EQ(pending(), frame);
}

TEST_F(ShowPlayerReceivers, AUdpSenderAnHourBehindIsServedWithinASecondAndToldOnce)
{
    loopback::UdpPeer sender;
    // A show player whose clock runs an hour behind this PC's, sending 50 frames a second.
    const std::int64_t hourBehind = StampBaseline(sys::localNow()) - 3600000;
    const auto first = std::chrono::steady_clock::now();
    const auto stampNow = [&] {
        return hourBehind + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first).count();
    };
    std::optional<loopback::Datagram> ack;
    std::int64_t stamp = 0;
    while (!ack && std::chrono::steady_clock::now() - first < 3s) {
        stamp = stampNow();
        ASSERT_TRUE(sender.sendTo(udpPort, datagram(fullFrame(6), stamp)));
        ack = acknowledgement(20ms);
    }
    const auto servedAfter = std::chrono::steady_clock::now() - first;
    ASSERT_TRUE(ack.has_value()) << "not served within 3 s";
    EXPECT_LT(servedAfter, 1s);
    EXPECT_EQ(ack->bytes, stampBytes(stamp));
    // From then on each frame, and nothing more said.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(20ms);
        const std::int64_t next = std::max(stampNow(), stamp + 1);
        ASSERT_TRUE(sender.sendTo(udpPort, datagram(fullFrame(7), next)));
        ack = acknowledgement();
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(ack->bytes, stampBytes(next));
        stamp = next;
    }
    EXPECT_EQ(reporter.count("UDP: show player 127.0.0.1 stamps its frames 3"), 1u);
    EXPECT_EQ(reporter.count("behind this PC's clock; they are taken on its own time line"), 1u);
}

}  // namespace

namespace {

using ShowPlayersInTheWindow = WindowReceiverTest;

// What the Outputs dialog's OK and Apply give reaches the receivers, and the dialog's list.
TEST_F(ShowPlayersInTheWindow, AppliedOptionsChooseTheShowPlayersAndTheDialogListsThem)
{
    start();
    BridgeOptions options;
    options.showPlayers.main = *netdmx::ParseIpv4("198.18.7.2");
    options.showPlayers.backup = *netdmx::ParseIpv4("198.18.7.3");
    bridge->ApplyOptions(options);
    loopback::TcpPeer refused(tcpPort);
    ASSERT_TRUE(refused.connected());
    EXPECT_TRUE(refused.closedByPeer(5000));
    const std::vector<ListedShowPlayer> listed = form->OutputsSources.showPlayers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(ShowPlayerRow(listed[0]), (ui::ListView::Row{"198.18.7.2", "main", "silent", "0"}));
    EXPECT_EQ(ShowPlayerRow(listed[1]), (ui::ListView::Row{"198.18.7.3", "backup", "silent", "0"}));

    bridge->ApplyOptions(BridgeOptions{});
    loopback::TcpPeer served(tcpPort);
    const Bytes frame = fullFrame(8);
    EXPECT_EQ(exchange(served, frame), frame.back());
    ASSERT_TRUE(pumpUntil([&] { return form->OutputsSources.showPlayers().size() == 1; }, 5s));
    EXPECT_EQ(ShowPlayerRow(form->OutputsSources.showPlayers()[0]), (ui::ListView::Row{"127.0.0.1", "", "live", "0"}));
}

}  // namespace
