// The wait of the network outputs' thread on loopback: on its sockets and its deadline together,
// and woken from another thread, also by a wake that came before it waited.
#include "platform/net/datagramWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using net::DatagramSocket;
using net::DatagramWait;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr net::Ipv4 Loopback = 0x7F000001;

// A socket bound to a port of its own on 127.0.0.1.
void openOnLoopback(DatagramSocket& socket)
{
    DatagramSocket::Settings settings;
    settings.localAddress = Loopback;
    std::string error;
    ASSERT_TRUE(socket.open(settings, error)) << error;
}

void sendTo(DatagramSocket& socket, std::string& error)
{
    DatagramSocket sender;
    DatagramSocket::Settings settings;
    settings.localAddress = Loopback;
    const std::uint8_t byte = 7;
    if (sender.open(settings, error))
        sender.sendTo(Loopback, socket.localPort(), &byte, 1, error);
}

TEST(DatagramWait, EndsWhenADatagramArrivesAtAnyOfItsSocketsAndOnlyThen)
{
    DatagramSocket first, second, closed;
    openOnLoopback(first);
    openOnLoopback(second);
    std::vector<DatagramSocket*> sockets{&first, &closed, &second};
    DatagramWait wait;

    // Nothing there: the deadline, and not before it; a closed socket is left out.
    const auto deadline = Clock::now() + 30ms;
    EXPECT_EQ(wait.until(sockets, deadline), DatagramWait::Woken::Deadline);
    EXPECT_GE(Clock::now(), deadline);

    // One that arrives while it waits far from its deadline ends the wait; it stays to be read,
    // and the wait ends at once while it does.
    std::string error;
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        sendTo(second, error);
    });
    EXPECT_EQ(wait.until(sockets, Clock::now() + 60s), DatagramWait::Woken::Arrived);
    later.join();
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(wait.until(sockets, Clock::now() + 60s), DatagramWait::Woken::Arrived);
    std::uint8_t byte = 0;
    EXPECT_TRUE(second.receive(&byte, 1));
    EXPECT_EQ(wait.until(sockets, Clock::now() + 20ms), DatagramWait::Woken::Deadline);

    // A deadline already past: at once.
    EXPECT_EQ(wait.until(sockets, Clock::now() - 1s), DatagramWait::Woken::Deadline);
}

TEST(DatagramWait, AWakeEndsTheWaitOrTheNextOneAndManyCountAsOne)
{
    DatagramSocket socket;
    openOnLoopback(socket);
    std::vector<DatagramSocket*> sockets{&socket};
    DatagramWait wait;

    std::thread waker([&] {
        std::this_thread::sleep_for(50ms);
        wait.wake();
    });
    EXPECT_EQ(wait.until(sockets, Clock::now() + 60s), DatagramWait::Woken::Woken);
    waker.join();

    // Wakes before the wait, as a hand-over while the thread is busy: the next wait ends at once,
    // the one after it waits again.
    for (int i = 0; i < 10; ++i)
        wait.wake();
    EXPECT_EQ(wait.until(sockets, Clock::now() + 60s), DatagramWait::Woken::Woken);
    EXPECT_EQ(wait.until(sockets, Clock::now() + 20ms), DatagramWait::Woken::Deadline);

    // Without any socket to watch it still waits for its deadline and its wakes.
    wait.wake();
    EXPECT_EQ(wait.until({}, Clock::now() + 60s), DatagramWait::Woken::Woken);
    EXPECT_EQ(wait.until({}, Clock::now() + 20ms), DatagramWait::Woken::Deadline);
}

}  // namespace
