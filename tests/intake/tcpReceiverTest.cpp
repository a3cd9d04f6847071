#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/net/tcpServer.h"
#include "receiverFixture.h"

namespace {

using namespace std::chrono_literals;

Bytes slice(const Bytes& b, std::size_t from, std::size_t to)
{
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(std::min(to, b.size())));
}

// True once no connection of `server` is being served any more.
bool allConnectionsEnded(const net::TcpServer& server)
{
    return pumpUntil([&] { return server.connectionCount() == 0; }, 10s);
}

class TcpReceiverAlone : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        start();
        ASSERT_TRUE(tcp.fTCPServer.active());
    }
    bool allConnectionsEnded() { return ::allConnectionsEnded(tcp.fTCPServer); }
    bool pendingBecomes(const Bytes& frame)
    {
        return pumpUntil([&] { return pending() == frame; });
    }
};

class TcpReceiverInTheWindow : public WindowReceiverTest {
protected:
    void SetUp() override
    {
        WindowReceiverTest::SetUp();
        start();
        ASSERT_TRUE(bridge->Tcp.fTCPServer.active());
    }
    bool allConnectionsEnded() { return ::allConnectionsEnded(bridge->Tcp.fTCPServer); }
};

TEST_F(TcpReceiverAlone, MessagesAcknowledgedAndStoredOrRefused)
{
    const Bytes full = fullFrame(1);
    const Bytes wrongSum = fullFrame(2, 1);
    const Bytes tooLong = withChecksum(Bytes(1052, 5));
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;  // sent with a pause of 300 ms between them
        bool accepted;              // acknowledged with the last byte and stored
        bool peerCloses = false;    // the sender closes after the pieces
        const Bytes* frame = nullptr;
    };
    const Case cases[] = {
        {"full message", {message(full)}, true, false, &full},
        {"wrong checksum", {message(wrongSum)}, true, false, &wrongSum},
        {"three pieces with pauses",
         {slice(message(full), 0, 2), slice(message(full), 2, 600), slice(message(full), 600, 2000)}, true, false, &full},
        {"length 0", {lengthBytes(0)}, false},
        {"negative length", {lengthBytes(0xFFFFFFFF)}, false},
        {"length 1053", {lengthBytes(1053), Bytes(1053, 1)}, false},
        {"length 0x7FFFFFFF", {lengthBytes(0x7FFFFFFF), Bytes(100, 1)}, false},
        {"peer closes mid-frame", {slice(message(full), 0, 500)}, false, true},
        {"peer closes mid-length", {slice(lengthBytes(1025), 0, 3)}, false, true},
        {"sender stalls mid-message", {slice(message(full), 0, 500)}, false},  // ended after 2 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSentinel();
        loopback::TcpPeer peer(tcpPort);
        ASSERT_TRUE(peer.connected());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(300ms);
            peer.send(c.pieces[i]);
        }
        if (c.accepted) {
            EXPECT_EQ(peer.receiveByte(), c.frame->back());
            EXPECT_TRUE(pendingBecomes(*c.frame));
            peer.close();
            EXPECT_TRUE(allConnectionsEnded());
        } else {
            if (c.peerCloses)
                peer.close();
            else
                EXPECT_TRUE(peer.closedByPeer(10000));  // no acknowledgement came first
            EXPECT_TRUE(allConnectionsEnded());
            EXPECT_EQ(pending(), sentinel);
        }
    }
}

TEST_F(TcpReceiverAlone, ALengthByteArrivingAloneIsCollected)
{
    // The first piece of a message may be a single byte; the rest follows later.
    loopback::TcpPeer peer(tcpPort);
    const Bytes full = fullFrame(3);
    const Bytes m = message(full);
    for (std::size_t i = 0; i < 4; ++i) {
        peer.send(&m[i], 1);
        std::this_thread::sleep_for(50ms);
    }
    peer.send(slice(m, 4, m.size()));
    EXPECT_EQ(peer.receiveByte(), full.back());
    EXPECT_TRUE(pendingBecomes(full));
}

TEST_F(TcpReceiverAlone, SecondMessageBeforeATickReplacesTheFirst)
{
    loopback::TcpPeer peer(tcpPort);
    const Bytes first = fullFrame(10);
    const Bytes second = fullFrame(20);
    ASSERT_EQ(exchange(peer, first), first.back());
    ASSERT_EQ(exchange(peer, second), second.back());
    ASSERT_TRUE(pendingBecomes(second));
    store.TakeFrame();
    EXPECT_TRUE(std::equal(second.begin(), second.end() - 1, store.DmxFrame));
    EXPECT_TRUE(pending().empty());
}

TEST_F(TcpReceiverAlone, TwoConnectionsStoreWholeFramesNeverMixed)
{
    // Each sender's frames are uniform, so a mixed store would show two values.
    std::atomic<bool> failed{false};
    auto sender = [&](std::uint8_t value) {
        loopback::TcpPeer peer(tcpPort);
        const Bytes frame = withChecksum(Bytes(1024, value));
        for (int i = 0; i < 300; ++i)
            if (exchange(peer, frame) != frame.back())
                failed = true;
    };
    std::thread a(sender, 0x11), b(sender, 0x22);
    int samples = 0;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        a.join();
        b.join();
        done = true;
    });
    while (!done) {
        const Bytes p = pending();
        if (!p.empty()) {
            ++samples;
            ASSERT_EQ(p.size(), 1025u);
            ASSERT_TRUE(std::all_of(p.begin(), p.end() - 1, [&](std::uint8_t v) { return v == p[0]; }));
        }
        std::this_thread::yield();
    }
    watcher.join();
    EXPECT_FALSE(failed);
    EXPECT_GT(samples, 0);
}

TEST_F(TcpReceiverAlone, EleventhConnectionIsServedWhenOneOfTenEnds)
{
    std::vector<std::unique_ptr<loopback::TcpPeer>> peers;
    const Bytes frame = fullFrame(4);
    for (int i = 0; i < 10; ++i) {
        peers.push_back(std::make_unique<loopback::TcpPeer>(tcpPort));
        ASSERT_EQ(exchange(*peers.back(), frame), frame.back());
    }
    loopback::TcpPeer eleventh(tcpPort);
    ASSERT_TRUE(eleventh.send(message(frame)));
    EXPECT_FALSE(eleventh.receiveByte(500).has_value());
    peers.front()->close();
    EXPECT_EQ(eleventh.receiveByte(), frame.back());
}

// One frame exchanged on a connection of its own, which then closes: the events it makes.
std::vector<std::string> exchangeOnce(int port)
{
    const Bytes frame = fullFrame(5);
    std::string peerText;
    {
        loopback::TcpPeer peer(port);
        peerText = "127.0.0.1:" + std::to_string(peer.localPort());
        EXPECT_EQ(exchange(peer, frame), frame.back());
    }
    return {"Connected from " + peerText, "Recieved data", "Disconnected from " + peerText};
}

TEST_F(TcpReceiverAlone, ConnectionEventsAreSaidForTheLogInTheirOrder)
{
    const std::vector<std::string> expected = exchangeOnce(tcpPort);
    ASSERT_TRUE(allConnectionsEnded());
    const auto lines = reporter.lines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].text, expected[i]);
        EXPECT_EQ(lines[i].to, ReportTo::Log);
    }
}

TEST_F(TcpReceiverInTheWindow, ConnectionEventsAreLoggedOnlyWhileLoggingIsOn)
{
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        form->logCheckBox.setChecked(logging);
        const std::vector<std::string> expected = exchangeOnce(tcpPort);
        ASSERT_TRUE(allConnectionsEnded());
        if (logging) {
            ASSERT_TRUE(pumpUntil([&] { return form->logMemo.lines().size() >= 3; }));
            const auto lines = form->logMemo.lines();
            ASSERT_EQ(lines.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                const std::string& line = lines[i];
                const std::string tail = ": " + expected[i];
                ASSERT_GE(line.size(), tail.size());
                EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
            }
        } else {
            pumpFor(600ms);  // more than two passes of the log thread
            EXPECT_TRUE(form->logMemo.lines().empty());
        }
    }
}

TEST_F(TcpReceiverInTheWindow, ShutdownEndsOpenConnectionsAndFreesThePorts)
{
    std::vector<std::unique_ptr<loopback::TcpPeer>> peers;
    const Bytes frame = fullFrame(6);
    for (int i = 0; i < 9; ++i) {
        peers.push_back(std::make_unique<loopback::TcpPeer>(tcpPort));
        ASSERT_EQ(exchange(*peers.back(), frame), frame.back());
    }
    // The tenth is in the middle of a message.
    peers.push_back(std::make_unique<loopback::TcpPeer>(tcpPort));
    ASSERT_TRUE(peers.back()->send(slice(message(frame), 0, 100)));
    ASSERT_TRUE(pumpUntil([&] { return bridge->Tcp.fTCPServer.connectionCount() == 10; }));

    form.reset();  // FormDestroy: must return although ten connections are open
    for (auto& peer : peers)
        EXPECT_TRUE(peer->closedByPeer());
    net::TcpServer again([](net::TcpConnection&) {});
    std::string error;
    EXPECT_TRUE(again.activate("0.0.0.0", tcpPort, error)) << error;
    net::UdpServer udpAgain([](const std::uint8_t*, std::size_t, const std::string&) {},
                            [](std::function<void()> fn) { fn(); }, [] {});
    EXPECT_TRUE(udpAgain.activate(udpPort, error)) << error;
}

TEST_F(TcpReceiverInTheWindow, ShutdownEndsAConnectionWhoseWorkerWaitsToStore)
{
    loopback::TcpPeer peer(tcpPort);
    const Bytes frame = fullFrame(7);
    std::atomic<bool> held{false};
    std::thread holder([&] {
        std::lock_guard lock(bridge->Frames.FrameLock);  // as a tick would, only longer
        held = true;
        std::this_thread::sleep_for(300ms);
    });
    while (!held)
        std::this_thread::yield();
    ASSERT_EQ(exchange(peer, frame), frame.back());  // the worker now waits for FrameLock
    form.reset();
    holder.join();
    EXPECT_TRUE(peer.closedByPeer());
}

using TcpListenerStart = WindowReceiverTest;

TEST_F(TcpListenerStart, PortInUseShowsTheErrorBoxAndStaysInactiveWhileUdpRuns)
{
    net::TcpServer blocker([](net::TcpConnection&) {});
    std::string error;
    ASSERT_TRUE(blocker.activate("0.0.0.0", 0, error));
    form->EditPortTCP.setText(std::to_string(blocker.localPort()));
    start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Receive Data From LumetoNet");
    EXPECT_EQ(boxes[0].text, "Could not bind socket. Address and port are already in use.");
    EXPECT_TRUE(boxes[0].error);
    EXPECT_FALSE(bridge->Tcp.fTCPServer.active());
    EXPECT_TRUE(bridge->Udp.fUDPServer.active());
    form->statusTimerTimer(form.get());
    EXPECT_EQ(form->LabelStatusTCP.caption(), "Disabled");
    EXPECT_EQ(form->LabelStatusTCP.fontColor(), 0x0000FFu);
}

}  // namespace
