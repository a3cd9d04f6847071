#include "dmxArrivals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "inNamespace.h"

namespace {

std::optional<int> universeOf(const std::array<std::uint16_t, 2>& numbers, unsigned number)
{
    for (int u = 0; u < 2; ++u)
        if (numbers[u] == number)
            return u;
    return std::nullopt;
}

}  // namespace

std::uint16_t DmxPort(DmxProtocol protocol)
{
    return protocol == DmxProtocol::Sacn ? 5568 : 6454;
}

std::optional<DmxData> ParseDmxData(DmxProtocol protocol, const std::array<std::uint16_t, 2>& numbers,
                                    std::span<const std::uint8_t> bytes)
{
    static constexpr char SacnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    static constexpr char ArtnetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    std::optional<int> universe;
    std::size_t levelsAt = 0;
    if (protocol == DmxProtocol::Sacn) {
        constexpr std::uint8_t StreamTerminated = 0x40;
        if (bytes.size() < 127 || !std::equal(SacnId, SacnId + 12, bytes.begin() + 4) ||
            (bytes[112] & StreamTerminated) != 0 || bytes[125] != 0)  // start code 0: levels
            return std::nullopt;
        universe = universeOf(numbers, unsigned(bytes[113]) << 8 | bytes[114]);
        levelsAt = 126;
    } else {
        constexpr unsigned OpDmx = 0x5000;
        if (bytes.size() < 19 || !std::equal(ArtnetId, ArtnetId + 8, bytes.begin()) ||
            (unsigned(bytes[9]) << 8 | bytes[8]) != OpDmx)
            return std::nullopt;
        universe = universeOf(numbers, unsigned(bytes[15] & 0x7F) << 8 | bytes[14]);
        levelsAt = 18;
    }
    if (!universe)
        return std::nullopt;
    return DmxData{*universe, bytes[levelsAt]};
}

double packetsPerUniverseSecond(const std::vector<DmxArrival>& arrivals, std::chrono::system_clock::time_point from,
                                std::chrono::system_clock::time_point to)
{
    double sum = 0;
    for (int u = 0; u < 2; ++u) {
        std::vector<std::chrono::system_clock::time_point> times;
        for (const DmxArrival& arrival : arrivals)
            if (arrival.data.universe == u && arrival.at >= from && arrival.at <= to)
                times.push_back(arrival.at);
        if (times.size() >= 2)
            sum += double(times.size() - 1) / std::chrono::duration<double>(times.back() - times.front()).count();
    }
    return sum / 2;
}

DmxReceiver::~DmxReceiver()
{
    if (fd_ >= 0)
        close(fd_);
}

bool DmxReceiver::open(const std::string& ns, std::string& error)
{
    fd_ = netdmxTest::socketInNamespace(ns, AF_INET, SOCK_DGRAM, 0, error);
    if (fd_ < 0)
        return false;
    const int on = 1;
    const int bufferSize = 32 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bufferSize, sizeof bufferSize);
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(DmxPort(protocol_));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        error = "bind to UDP port " + std::to_string(ntohs(any.sin_port)) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<DmxArrival> DmxReceiver::take(std::chrono::milliseconds wait)
{
    std::vector<DmxArrival> arrivals;
    if (fd_ < 0)
        return arrivals;
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, int(wait.count())) <= 0)
        return arrivals;
    std::array<std::uint8_t, 1500> datagram;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
    // At most what the buffer holds, so that a sender faster than this loop cannot hold it.
    for (int read = 0; read < 1 << 16; ++read) {
        iovec part{datagram.data(), datagram.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(fd_, &message, MSG_DONTWAIT);
        if (size < 0)
            break;
        std::optional<std::chrono::system_clock::time_point> at;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET)
                continue;
            if (c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                at = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            } else if (c->cmsg_type == SO_RXQ_OVFL) {
                std::memcpy(&dropped_, CMSG_DATA(c), sizeof dropped_);
            }
        }
        const auto data = ParseDmxData(protocol_, numbers_, std::span(datagram.data(), std::size_t(size)));
        if (data && at)
            arrivals.push_back({*data, *at});
    }
    return arrivals;
}

std::chrono::system_clock::time_point OnStampClock(std::chrono::steady_clock::time_point at)
{
    const auto since = std::chrono::steady_clock::now() - at;
    return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
}

std::optional<std::chrono::system_clock::time_point> DmxReceiver::bothArrived(
    int level, std::chrono::steady_clock::time_point deadline)
{
    std::array<std::optional<std::chrono::system_clock::time_point>, 2> arrived;
    while (!arrived[0] || !arrived[1]) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        for (const DmxArrival& arrival : take(left))
            if (arrival.data.firstLevel == level && !arrived[arrival.data.universe])
                arrived[arrival.data.universe] = arrival.at;
    }
    return std::max(*arrived[0], *arrived[1]);
}
