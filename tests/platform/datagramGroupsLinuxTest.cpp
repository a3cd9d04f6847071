// Linux: a socket on every address that joined groups receives only its own groups, not those
// that another socket of the machine joined, as it would by the system's default. With an output
// on each of two interfaces, each then hears only its own network. (Wine's sockets keep Linux's
// default, so the Windows build is not tested for it.)
#include "platform/net/datagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/loopbackPeer.h"

namespace {

using net::DatagramSocket;
using namespace std::chrono_literals;

constexpr net::Ipv4 Loopback = 0x7F000001;  // 127.0.0.1
constexpr net::Ipv4 Ours = 0xEFFF4C31;      // 239.255.76.49
constexpr net::Ipv4 Theirs = 0xEFFF4C32;    // 239.255.76.50

TEST(DatagramSocket, ReceivesOnlyTheGroupsItJoinedItself)
{
    const int port = loopback::freeUdpPort();
    DatagramSocket::Settings shared;
    shared.localPort = port;
    shared.shareAddress = true;
    std::string error;
    DatagramSocket ours;
    DatagramSocket theirs;
    ASSERT_TRUE(ours.open(shared, error)) << error;
    ASSERT_TRUE(theirs.open(shared, error)) << error;
    ASSERT_TRUE(ours.joinGroup(Ours, Loopback, error)) << error;
    ASSERT_TRUE(theirs.joinGroup(Theirs, Loopback, error)) << error;

    DatagramSocket::Settings from;
    from.localAddress = Loopback;
    from.multicastInterface = Loopback;
    DatagramSocket sender;
    ASSERT_TRUE(sender.open(from, error)) << error;
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_TRUE(sender.sendTo(Theirs, port, bytes.data(), bytes.size(), error)) << error;
    ASSERT_TRUE(sender.sendTo(Ours, port, bytes.data(), bytes.size(), error)) << error;

    std::vector<std::uint8_t> buffer(64);
    std::vector<net::Ipv4> heard;
    for (const auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;) {
        if (const auto received = ours.receive(buffer.data(), buffer.size()))
            heard.push_back(received->destination);
        else
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(heard, std::vector<net::Ipv4>{Ours});
}

}  // namespace
