#include "platform/net/tcpServer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/loopbackPeer.h"

namespace {

using namespace std::chrono_literals;

// Waits (generously) until `condition` holds.
template <typename F>
bool eventually(F condition)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Echoes every byte back until the peer closes.
void echo(net::TcpConnection& c)
{
    std::uint8_t buffer[256];
    int got;
    while ((got = c.receive(buffer, sizeof buffer)) > 0)
        c.send(buffer, got);
}

TEST(TcpServer, ServesAConnectionAndReportsThePeer)
{
    std::string peer;
    std::atomic<bool> seen{false};
    net::TcpServer server([&](net::TcpConnection& c) {
        peer = c.peerAddress() + ":" + c.peerPort();
        seen = true;
        echo(c);
    });
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error)) << error;
    EXPECT_TRUE(server.active());
    loopback::TcpPeer client(server.localPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("x", 1));
    EXPECT_EQ(client.receiveByte(), 'x');
    ASSERT_TRUE(seen);
    EXPECT_EQ(peer, "127.0.0.1:" + std::to_string(client.localPort()));
}

TEST(TcpServer, APeerTheFilterRefusesIsClosedAtAcceptanceAndNoWorkerServesIt)
{
    std::atomic<int> served{0};
    std::atomic<bool> refuse{true};
    std::mutex askedLock;
    std::vector<std::string> asked;  // by the accepting thread
    net::TcpServer server(
        [&](net::TcpConnection& c) {
            ++served;
            echo(c);
        },
        [&](const std::string& peer) {
            std::lock_guard held(askedLock);
            asked.push_back(peer);
            return !refuse;
        });
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error)) << error;
    {
        loopback::TcpPeer refused(server.localPort());
        ASSERT_TRUE(refused.connected());
        refused.send("x", 1);
        EXPECT_TRUE(refused.closedByPeer()) << "closed, and nothing echoed";
    }
    EXPECT_EQ(served, 0);
    EXPECT_EQ(server.connectionCount(), 0);
    {
        std::lock_guard held(askedLock);
        EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1"});
    }

    refuse = false;
    loopback::TcpPeer admitted(server.localPort());
    ASSERT_TRUE(admitted.send("y", 1));
    EXPECT_EQ(admitted.receiveByte(), 'y');
    EXPECT_EQ(served, 1);
}

TEST(TcpServer, PortInUseLeavesItInactiveWithTheReason)
{
    net::TcpServer first(echo), second(echo);
    std::string error;
    ASSERT_TRUE(first.activate("0.0.0.0", 0, error));
    EXPECT_FALSE(second.activate("0.0.0.0", first.localPort(), error));
    EXPECT_EQ(error, "Could not bind socket. Address and port are already in use.");
    EXPECT_FALSE(second.active());
}

TEST(TcpServer, NoOtherSocketTakesTheListeningPortEvenAskingForAddressReuse)
{
    net::TcpServer server(echo);
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    EXPECT_FALSE(loopback::bindsWithAddressReuse(loopback::Protocol::Tcp, server.localPort()));
    loopback::TcpPeer client(server.localPort());
    ASSERT_TRUE(client.send("s", 1));
    EXPECT_EQ(client.receiveByte(), 's') << "the frames still reach us";
}

TEST(TcpServer, ReactivatesOnTheSamePortRightAfterDeactivation)
{
    // Connections that ended before the deactivation, each side closing first.
    struct Case {
        const char* name;
        int connections;
        bool serverClosesFirst;
    };
    const Case cases[] = {{"no connection", 0, false},
                          {"peer closed first", 3, false},
                          {"server closed first", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::TcpServer server([&](net::TcpConnection& connection) {
            if (!c.serverClosesFirst)
                echo(connection);
        });
        std::string error;
        ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
        const int port = server.localPort();
        for (int i = 0; i < c.connections; ++i) {
            loopback::TcpPeer client(port);
            ASSERT_TRUE(client.connected());
            if (c.serverClosesFirst) {
                EXPECT_TRUE(client.closedByPeer());
            }
        }
        ASSERT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
        server.deactivate();
        ASSERT_TRUE(server.activate("0.0.0.0", port, error)) << error;
        EXPECT_EQ(server.localPort(), port);
    }
}

TEST(TcpServer, DeactivationRefusesNewConnectionsButServedOnesGoOn)
{
    net::TcpServer server(echo);
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    const int port = server.localPort();
    loopback::TcpPeer served(port);
    ASSERT_TRUE(served.send("a", 1));
    ASSERT_EQ(served.receiveByte(), 'a');

    server.deactivate();  // returns at once although no connection is coming
    EXPECT_FALSE(server.active());
    loopback::TcpPeer refused(port);
    EXPECT_FALSE(refused.connected());

    ASSERT_TRUE(served.send("b", 1));
    EXPECT_EQ(served.receiveByte(), 'b');
}

TEST(TcpServer, RestartsOnTheSamePortRightAfterClosingOpenConnections)
{
    net::TcpServer server(echo);
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    const int port = server.localPort();
    {
        loopback::TcpPeer client(port);
        ASSERT_TRUE(client.send("a", 1));
        ASSERT_EQ(client.receiveByte(), 'a');
        server.closeAll();  // our side closes first, so its socket lingers in TIME_WAIT
        EXPECT_TRUE(client.closedByPeer());
    }
    ASSERT_TRUE(server.activate("0.0.0.0", port, error)) << error;
    loopback::TcpPeer again(port);
    ASSERT_TRUE(again.send("c", 1));
    EXPECT_EQ(again.receiveByte(), 'c');
}

TEST(TcpServer, ServesTenAtOnceAndTheEleventhWhenOneEnds)
{
    // Each connection is greeted with one byte as soon as a worker serves it.
    net::TcpServer server([](net::TcpConnection& c) {
        c.send("!", 1);
        echo(c);
    });
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    std::vector<std::unique_ptr<loopback::TcpPeer>> peers;
    for (int i = 0; i < net::TcpServer::MaxConnections; ++i) {
        peers.push_back(std::make_unique<loopback::TcpPeer>(server.localPort()));
        ASSERT_EQ(peers.back()->receiveByte(), '!');
    }
    loopback::TcpPeer eleventh(server.localPort());
    ASSERT_TRUE(eleventh.connected());  // waits in the backlog
    EXPECT_FALSE(eleventh.receiveByte(300).has_value());
    EXPECT_EQ(server.connectionCount(), 10);

    peers.front()->close();
    EXPECT_EQ(eleventh.receiveByte(), '!');
}

TEST(TcpServer, CloseAllEndsBlockedConnectionsAndJoinsTheirWorkers)
{
    std::atomic<int> ended{0};
    net::TcpServer server([&](net::TcpConnection& c) {
        c.send("!", 1);
        echo(c);
        ++ended;
    });
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    std::vector<std::unique_ptr<loopback::TcpPeer>> peers;
    for (int i = 0; i < 10; ++i) {
        peers.push_back(std::make_unique<loopback::TcpPeer>(server.localPort()));
        ASSERT_EQ(peers.back()->receiveByte(), '!');
    }
    server.closeAll();
    EXPECT_EQ(ended, 10);
    EXPECT_EQ(server.connectionCount(), 0);
    for (auto& p : peers)
        EXPECT_TRUE(p->closedByPeer());
}

TEST(TcpServer, ReceiveWithATimeOutGivesUpWhenNothingComes)
{
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    net::TcpServer server([&](net::TcpConnection& c) {
        std::uint8_t b;
        result = c.receive(&b, 1, 50);
        done = true;
    });
    std::string error;
    ASSERT_TRUE(server.activate("0.0.0.0", 0, error));
    loopback::TcpPeer client(server.localPort());
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(client.closedByPeer());
}

}  // namespace
