#include "packetCapture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "inNamespace.h"

namespace netdmxTest {

namespace {

std::string dotted(const std::uint8_t* address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, address, text, sizeof text);
    return text;
}

std::uint16_t bigEndian16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

// The UDP datagram in an IPv4 packet, nullopt for anything else (other protocols, fragments,
// cut packets).
std::optional<Datagram> udpIn(const std::uint8_t* packet, std::size_t size)
{
    constexpr std::uint8_t Udp = 17;
    if (size < 20 || packet[0] >> 4 != 4 || packet[9] != Udp)
        return std::nullopt;
    const std::size_t headerSize = (packet[0] & 0x0F) * 4u;
    const bool fragment = (bigEndian16(packet + 6) & 0x3FFF) != 0;  // more fragments, or an offset
    if (fragment || headerSize < 20 || size < headerSize + 8)
        return std::nullopt;
    const std::uint8_t* udp = packet + headerSize;
    const std::size_t udpSize = bigEndian16(udp + 4);
    if (udpSize < 8 || size < headerSize + udpSize)
        return std::nullopt;
    Datagram datagram;
    datagram.source = dotted(packet + 12);
    datagram.destination = dotted(packet + 16);
    datagram.sourcePort = bigEndian16(udp);
    datagram.destinationPort = bigEndian16(udp + 2);
    datagram.payload.assign(udp + 8, udp + udpSize);
    datagram.ttl = packet[8];
    return datagram;
}

}  // namespace

PacketCapture::~PacketCapture()
{
    if (fd_ >= 0)
        close(fd_);
}

bool PacketCapture::start(const std::string& ns, const std::string& interface, std::string& error)
{
    // SOCK_DGRAM: the kernel strips the link-layer header, each read is one IPv4 packet. The
    // socket takes nothing until bind names the interface and the protocol, so that nothing of
    // the namespace's other interfaces slips in first.
    bool bound = false;
    const bool joined = inNamespace(ns, [&] {
        fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            error = std::string("packet socket: ") + std::strerror(errno);
            return;
        }
        const int bufferSize = 16 << 20;
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bufferSize, sizeof bufferSize);
        setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
        if (address.sll_ifindex == 0) {
            error = "no interface " + interface + " in " + ns;
            return;
        }
        bound = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bound)
            error = "bind to " + interface + ": " + std::strerror(errno);
    }, error);
    return joined && bound;
}

std::vector<Datagram> PacketCapture::take()
{
    std::vector<Datagram> datagrams = std::move(pending_);
    pending_.clear();
    if (fd_ < 0)
        return datagrams;
    // At most what a full buffer holds, so that a sender faster than this loop cannot hold it.
    constexpr int MostPackets = 1 << 16;
    std::vector<std::uint8_t> packet(65536);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (int read = 0; read < MostPackets; ++read) {
        iovec part{packet.data(), packet.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(fd_, &message, MSG_DONTWAIT);
        if (size < 0)
            break;
        auto datagram = udpIn(packet.data(), static_cast<std::size_t>(size));
        if (!datagram)
            continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                datagram->arrivedAt = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            }
        }
        datagrams.push_back(std::move(*datagram));
    }
    return datagrams;
}

std::optional<Datagram> PacketCapture::waitFor(const std::function<bool(const Datagram&)>& wanted,
                                               std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<Datagram> datagrams = take();
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            if (wanted(datagrams[i])) {
                pending_.assign(datagrams.begin() + static_cast<std::ptrdiff_t>(i) + 1, datagrams.end());
                return std::move(datagrams[i]);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fd_ < 0)
            return std::nullopt;
        pollfd readable{fd_, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

std::vector<Datagram> PacketCapture::takeUntil(const std::function<bool(const std::vector<Datagram>&)>& done,
                                               std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<Datagram> taken;
    for (;;) {
        std::vector<Datagram> more = take();
        taken.insert(taken.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        if (done(taken) || std::chrono::steady_clock::now() >= deadline || fd_ < 0)
            return taken;
        pollfd readable{fd_, POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

unsigned PacketCapture::dropped()
{
    tpacket_stats stats{};
    socklen_t size = sizeof stats;
    // Reading the statistics resets them: keep the sum.
    if (fd_ >= 0 && getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &size) == 0)
        dropped_ += stats.tp_drops;
    return dropped_;
}

}  // namespace netdmxTest
