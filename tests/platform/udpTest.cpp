#include "platform/net/udp.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/loopbackPeer.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the GUI thread's queue: the test thread is the owner's thread and runs the
// hand-overs that the listener thread queues.
class OwnerQueue {
public:
    void handOver(std::function<void()> fn)
    {
        std::unique_lock held(lock_);
        const auto ticket = ++queued_;
        jobs_.push_back(std::move(fn));
        changed_.notify_all();
        changed_.wait(held, [&] { return ran_ >= ticket; });
    }
    void runPending()
    {
        std::unique_lock held(lock_);
        while (!jobs_.empty()) {
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            held.unlock();
            fn();
            held.lock();
            ++ran_;
            changed_.notify_all();
        }
    }
    // Runs hand-overs until `condition` holds (generous time-out).
    template <typename F>
    bool runUntil(F condition)
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            runPending();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::unique_lock held(lock_);
            changed_.wait_for(held, 5ms, [&] { return !jobs_.empty(); });
        }
    }
    bool queued()
    {
        std::lock_guard held(lock_);
        return !jobs_.empty();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    unsigned long queued_ = 0, ran_ = 0;
};

struct Received {
    std::vector<std::uint8_t> bytes;
    std::string peer;
    std::thread::id thread;
};

class UdpServerTest : public ::testing::Test {
protected:
    OwnerQueue owner;
    std::vector<Received> received;  // owner's thread only
    net::UdpServer server{
        [this](const std::uint8_t* bytes, std::size_t size, const std::string& peer) {
            received.push_back({{bytes, bytes + size}, peer, std::this_thread::get_id()});
        },
        [this](std::function<void()> fn) { owner.handOver(std::move(fn)); },
        [this] { owner.runPending(); }};
};

TEST_F(UdpServerTest, HandsEachDatagramWholeToTheOwnersThread)
{
    std::string error;
    ASSERT_TRUE(server.activate(0, error)) << error;
    ASSERT_TRUE(server.active());
    loopback::UdpPeer sender;
    const std::vector<std::size_t> sizes = {1, 1033, 65507};
    for (std::size_t size : sizes) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_TRUE(sender.sendTo(server.localPort(), bytes));
        const std::size_t before = received.size();
        ASSERT_TRUE(owner.runUntil([&] { return received.size() > before; }));
        EXPECT_EQ(received.back().bytes, bytes);
        EXPECT_EQ(received.back().peer, "127.0.0.1");
        EXPECT_EQ(received.back().thread, std::this_thread::get_id());
    }
}

TEST_F(UdpServerTest, PortInUseLeavesItInactiveWithTheReason)
{
    loopback::UdpPeer taken;
    std::string error;
    EXPECT_FALSE(server.activate(taken.localPort(), error));
    EXPECT_EQ(error, "Could not bind socket. Address and port are already in use.");
    EXPECT_FALSE(server.active());
}

TEST_F(UdpServerTest, NoOtherSocketTakesThePortEvenAskingForAddressReuse)
{
    std::string error;
    ASSERT_TRUE(server.activate(0, error));
    EXPECT_FALSE(loopback::bindsWithAddressReuse(loopback::Protocol::Udp, server.localPort()));
    loopback::UdpPeer sender;
    ASSERT_TRUE(sender.sendTo(server.localPort(), {9}));
    EXPECT_TRUE(owner.runUntil([&] { return received.size() == 1; })) << "the frames still reach us";
}

TEST_F(UdpServerTest, DeactivationRunsADatagramBeingHandedOverAndFreesThePort)
{
    std::string error;
    ASSERT_TRUE(server.activate(0, error));
    const int port = server.localPort();
    loopback::UdpPeer sender;
    ASSERT_TRUE(sender.sendTo(port, {1, 2, 3}));
    // The listener now blocks in the hand-over; nobody has run it yet.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!owner.queued() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(owner.queued());

    server.deactivate();
    EXPECT_FALSE(server.active());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));

    net::UdpServer again([](const std::uint8_t*, std::size_t, const std::string&) {},
                         [](std::function<void()> fn) { fn(); }, [] {});
    EXPECT_TRUE(again.activate(port, error)) << error;
}

TEST_F(UdpServerTest, DeactivationOfAnIdleListenerDoesNotWaitForItsTimeOut)
{
    std::string error;
    ASSERT_TRUE(server.activate(0, error));
    server.deactivate();  // returns at once (a stuck join would hang the test)
    EXPECT_FALSE(server.active());
    EXPECT_EQ(server.localPort(), 0);
}

TEST(UdpClient, SendsEveryDatagramFromOneLocalPort)
{
    loopback::UdpPeer receiver;
    net::UdpClient client;
    std::string error;
    int firstSource = 0;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::uint8_t bytes[8] = {i, 1, 2, 3, 4, 5, 6, 7};
        ASSERT_TRUE(client.send("127.0.0.1", receiver.localPort(), bytes, sizeof bytes, error)) << error;
        auto d = receiver.receive();
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->bytes, std::vector<std::uint8_t>(bytes, bytes + 8));
        if (i == 0)
            firstSource = d->sourcePort;
        EXPECT_EQ(d->sourcePort, firstSource);
    }
}

TEST(UdpClient, ASendToAClosedPortDoesNotBreakTheNextSends)
{
    // A show player whose reply port is closed answers with "port unreachable".
    const int closedPort = loopback::freeUdpPort();
    loopback::UdpPeer receiver;
    net::UdpClient client;
    std::string error;
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(client.send("127.0.0.1", closedPort, bytes, sizeof bytes, error)) << error;
        std::this_thread::sleep_for(50ms);  // the system's answer arrives meanwhile
        ASSERT_TRUE(client.send("127.0.0.1", receiver.localPort(), bytes, sizeof bytes, error))
            << round << ": " << error;
        EXPECT_TRUE(receiver.receive().has_value());
    }
}

TEST(UdpClient, ReportsASendTheSocketLayerRefuses)
{
    net::UdpClient client;
    std::string error;
    const std::uint8_t bytes[8] = {};
    EXPECT_FALSE(client.send("127.0.0.1", 0, bytes, sizeof bytes, error));  // no port 0
    EXPECT_FALSE(error.empty());
    std::vector<std::uint8_t> tooBig(70000);
    EXPECT_FALSE(client.send("127.0.0.1", 9, tooBig.data(), tooBig.size(), error));
}

}  // namespace
