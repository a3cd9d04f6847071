// The network outputs' UDP socket on loopback: what arrives and from where, a shared port, reads
// that never wait, a datagram longer than the buffer, multicast from the loopback interface and
// its TTL, and the groups a socket joins there.
#include "platform/net/datagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/loopbackPeer.h"

namespace {

using net::DatagramSocket;
using namespace std::chrono_literals;

constexpr net::Ipv4 Loopback = 0x7F000001;            // 127.0.0.1
constexpr net::Ipv4 LoopbackBroadcast = 0x7FFFFFFF;   // 127.255.255.255
constexpr net::Ipv4 Group = 0xEFFF4C31;               // 239.255.76.49

DatagramSocket::Settings boundTo(net::Ipv4 address, int port = 0)
{
    DatagramSocket::Settings settings;
    settings.localAddress = address;
    settings.localPort = port;
    return settings;
}

std::vector<std::uint8_t> numbered(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

// Reads never wait: try again and again, for at most 5 s.
std::optional<DatagramSocket::Received> awaitDatagram(DatagramSocket& socket, std::vector<std::uint8_t>& buffer)
{
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
        if (auto received = socket.receive(buffer.data(), buffer.size()))
            return received;
        std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

TEST(DatagramSocket, DeliversADatagramWithItsSourceAndWhereItWasSent)
{
    struct Case {
        const char* what;
        net::Ipv4 to;
    };
    for (const Case& c : {Case{"to 127.0.0.1", Loopback}, Case{"to loopback's broadcast address", LoopbackBroadcast}}) {
        std::string error;
        DatagramSocket receiver;
        ASSERT_TRUE(receiver.open(boundTo(0), error)) << error;  // every address, to hear broadcasts
        DatagramSocket::Settings from = boundTo(Loopback);
        from.broadcast = true;
        DatagramSocket sender;
        ASSERT_TRUE(sender.open(from, error)) << error;
        ASSERT_NE(receiver.localPort(), 0);

        const std::vector<std::uint8_t> sent = numbered(530);
        ASSERT_TRUE(sender.sendTo(c.to, receiver.localPort(), sent.data(), sent.size(), error)) << c.what << ": " << error;

        std::vector<std::uint8_t> buffer(1024);
        const auto received = awaitDatagram(receiver, buffer);
        ASSERT_TRUE(received) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(received->size)), sent)
            << c.what;
        EXPECT_EQ(received->source, Loopback) << c.what;
        EXPECT_EQ(received->sourcePort, sender.localPort()) << c.what;
        EXPECT_EQ(received->destination, c.to) << c.what;
    }
}

TEST(DatagramSocket, SharesItsPortOnlyWhenEachSocketAsks)
{
    const int port = loopback::freeUdpPort();
    for (const bool share : {true, false}) {
        DatagramSocket::Settings settings = boundTo(0, port);
        settings.shareAddress = share;
        std::string error;
        DatagramSocket first;
        ASSERT_TRUE(first.open(settings, error)) << error;
        DatagramSocket second;
        EXPECT_EQ(second.open(settings, error), share);
        EXPECT_EQ(second.isOpen(), share);
        if (!share) {
            EXPECT_EQ(error, "Address and port are already in use.");
            EXPECT_EQ(second.localPort(), 0);
        }
    }
}

TEST(DatagramSocket, ReceivesNothingAtOnceWhenNothingWaits)
{
    std::string error;
    DatagramSocket socket;
    ASSERT_TRUE(socket.open(boundTo(Loopback), error)) << error;
    std::vector<std::uint8_t> buffer(64);
    EXPECT_FALSE(socket.receive(buffer.data(), buffer.size()));

    // Nor once the one datagram that came has been read.
    loopback::UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(socket.localPort(), {1, 2, 3}));
    ASSERT_TRUE(awaitDatagram(socket, buffer));
    EXPECT_FALSE(socket.receive(buffer.data(), buffer.size()));
}

TEST(DatagramSocket, CutsADatagramLongerThanTheBufferAndReadsOn)
{
    std::string error;
    DatagramSocket socket;
    ASSERT_TRUE(socket.open(boundTo(Loopback), error)) << error;
    loopback::UdpPeer peer;
    const std::vector<std::uint8_t> longer = numbered(1000);
    const std::vector<std::uint8_t> shorter = {7, 8, 9};
    ASSERT_TRUE(peer.sendTo(socket.localPort(), longer));
    ASSERT_TRUE(peer.sendTo(socket.localPort(), shorter));

    std::vector<std::uint8_t> buffer(100);
    const auto cut = awaitDatagram(socket, buffer);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size, 100u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(longer.begin(), longer.begin() + 100));
    EXPECT_EQ(cut->sourcePort, peer.localPort());

    const auto next = awaitDatagram(socket, buffer);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(next->size)), shorter);
}

TEST(DatagramSocket, MulticastsFromTheLoopbackInterfaceToTheGroupsMembers)
{
    const int port = loopback::freeUdpPort();
    loopback::UdpPeer member(port, loopback::MulticastGroup{Group});
    DatagramSocket::Settings settings = boundTo(Loopback);
    settings.multicastInterface = Loopback;
    std::string error;
    DatagramSocket sender;
    ASSERT_TRUE(sender.open(settings, error)) << error;

    const std::vector<std::uint8_t> sent = numbered(638);
    ASSERT_TRUE(sender.sendTo(Group, port, sent.data(), sent.size(), error)) << error;
    const auto received = member.receive(5000);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes, sent);
    EXPECT_EQ(received->sourcePort, sender.localPort());
}

TEST(DatagramSocket, SendsMulticastWithTheTtlAsked)
{
    std::string error;
    DatagramSocket plain;
    ASSERT_TRUE(plain.open(boundTo(Loopback), error)) << error;
    const int systemDefault = plain.multicastTtl();
    EXPECT_GE(systemDefault, 1);
    for (const int ttl : {0, 1, 64, 255}) {
        DatagramSocket::Settings settings = boundTo(Loopback);
        settings.multicastInterface = Loopback;
        settings.multicastTtl = ttl;
        DatagramSocket socket;
        ASSERT_TRUE(socket.open(settings, error)) << ttl << ": " << error;
        EXPECT_EQ(socket.multicastTtl(), ttl == 0 ? systemDefault : ttl) << "asked for " << ttl;
    }
    DatagramSocket closed;
    EXPECT_EQ(closed.multicastTtl(), 0);
}

TEST(DatagramSocket, ReceivesTheGroupsItJoinedOnAnInterfaceBesideUnicast)
{
    const int port = loopback::freeUdpPort();
    DatagramSocket::Settings shared = boundTo(0, port);
    shared.shareAddress = true;
    std::string error;
    DatagramSocket member;
    ASSERT_TRUE(member.open(shared, error)) << error;
    ASSERT_TRUE(member.joinGroup(Group, Loopback, error)) << error;
    ASSERT_TRUE(member.joinGroup(Group + 1, Loopback, error)) << error;

    DatagramSocket::Settings from = boundTo(Loopback);
    from.multicastInterface = Loopback;
    DatagramSocket sender;
    ASSERT_TRUE(sender.open(from, error)) << error;
    std::vector<std::uint8_t> buffer(1024);
    for (const net::Ipv4 to : {Group, Group + 1, Loopback}) {
        const std::vector<std::uint8_t> sent = numbered(100 + (to & 0xFF));
        ASSERT_TRUE(sender.sendTo(to, port, sent.data(), sent.size(), error)) << error;
        const auto received = awaitDatagram(member, buffer);
        ASSERT_TRUE(received) << std::hex << to;
        EXPECT_EQ(received->size, sent.size());
        EXPECT_EQ(received->destination, to);
    }

    DatagramSocket closed;
    EXPECT_FALSE(closed.joinGroup(Group, Loopback, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
