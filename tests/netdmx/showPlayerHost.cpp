#include "showPlayerHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bridgeProcess.h"
#include "frameMessage.h"
#include "inNamespace.h"

namespace netdmxTest {

namespace {

sockaddr_in addressOf(const std::string& dotted, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, dotted.c_str(), &a.sin_addr);
    return a;
}

bool readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

ShowPlayerHost::ShowPlayerHost(std::string ns, std::string address, std::string bridgeAddress)
    : ns_(std::move(ns)), address_(std::move(address)), bridgeAddress_(std::move(bridgeAddress))
{
}

ShowPlayerHost::~ShowPlayerHost()
{
    for (const int fd : {tcp_, udp_})
        if (fd >= 0)
            ::close(fd);
}

bool ShowPlayerHost::open(std::string& error)
{
    tcp_ = socketInNamespace(ns_, AF_INET, SOCK_STREAM, 0, error);
    udp_ = socketInNamespace(ns_, AF_INET, SOCK_DGRAM, 0, error);
    if (tcp_ < 0 || udp_ < 0)
        return false;
    const sockaddr_in tcpFrom = addressOf(address_, 0);
    const sockaddr_in udpAt = addressOf(address_, runner::AckPort);
    const sockaddr_in bridge = addressOf(bridgeAddress_, runner::TcpPort);
    const int on = 1;
    ::setsockopt(tcp_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::bind(tcp_, reinterpret_cast<const sockaddr*>(&tcpFrom), sizeof tcpFrom) != 0
        || ::bind(udp_, reinterpret_cast<const sockaddr*>(&udpAt), sizeof udpAt) != 0
        || ::connect(tcp_, reinterpret_cast<const sockaddr*>(&bridge), sizeof bridge) != 0) {
        error = address_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> ShowPlayerHost::frame(std::uint8_t level1, std::uint8_t level2)
{
    std::vector<std::uint8_t> channels(sender::ChannelCount, level1);
    std::fill(channels.begin() + sender::ChannelCount / 2, channels.end(), level2);
    return sender::finishFrame(channels, false);
}

std::optional<std::uint8_t> ShowPlayerHost::sendTcp(const std::vector<std::uint8_t>& frame,
                                                    std::chrono::milliseconds timeout)
{
    const std::vector<std::uint8_t> message = sender::tcpMessage(frame);
    if (::send(tcp_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        return std::nullopt;
    std::uint8_t answer = 0;
    if (!readable(tcp_, timeout) || ::recv(tcp_, &answer, 1, 0) != 1)
        return std::nullopt;
    return answer;
}

bool ShowPlayerHost::closedByBridge(std::chrono::milliseconds timeout)
{
    std::uint8_t byte = 0;
    return readable(tcp_, timeout) && ::recv(tcp_, &byte, 1, 0) <= 0;
}

std::optional<std::int64_t> ShowPlayerHost::sendUdp(const std::vector<std::uint8_t>& frame, std::int64_t stamp,
                                                    std::chrono::milliseconds timeout)
{
    const std::vector<std::uint8_t> datagram = sender::udpDatagram(frame, stamp);
    const sockaddr_in bridge = addressOf(bridgeAddress_, runner::UdpPort);
    if (::sendto(udp_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&bridge), sizeof bridge)
        != static_cast<ssize_t>(datagram.size()))
        return std::nullopt;
    // Acknowledgements of earlier datagrams that came late are passed over.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() < 0 || !readable(udp_, left))
            return std::nullopt;
        std::uint8_t ack[16];
        const ssize_t got = ::recv(udp_, ack, sizeof ack, 0);
        std::int64_t echoed = 0;
        if (got > 0 && sender::readAckStamp({ack, static_cast<std::size_t>(got)}, echoed) && echoed == stamp)
            return echoed;
    }
}

}  // namespace netdmxTest
