#include "platform/net/datagram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/datagramWait.h"

#include "platform/net/posixSocket.h"

namespace net {

namespace {

bool setOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Linux reports twice what it holds for the datagrams themselves, for its own bookkeeping.
int receiveBufferOf(int fd)
{
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size / 2 : 0;
}

// As much as net.core.rmem_max allows, or all that was asked where the process may go beyond it.
void askForReceiveBuffer(int fd, int bytes)
{
    if (bytes <= 0)
        return;
    setOption(fd, SOL_SOCKET, SO_RCVBUF, bytes);
    if (receiveBufferOf(fd) < bytes)
        setOption(fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes);
}

}  // namespace

struct DatagramSocket::Impl {
    int fd = -1;  // the owner's thread only
};

DatagramSocket::DatagramSocket() : impl_(std::make_unique<Impl>()) {}

DatagramSocket::~DatagramSocket()
{
    close();
}

bool DatagramSocket::open(const Settings& settings, std::string& error)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    in_addr interface{};
    interface.s_addr = htonl(settings.multicastInterface);
    const sockaddr_in local = socketAddress(settings.localAddress, settings.localPort);
    askForReceiveBuffer(fd, settings.receiveBuffer);
    // IP_PKTINFO tells a datagram's destination: a broadcast one, or one for us alone.
    const bool ready = (!settings.shareAddress || setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1))
                       && (!settings.broadcast || setOption(fd, SOL_SOCKET, SO_BROADCAST, 1))
                       && setOption(fd, IPPROTO_IP, IP_PKTINFO, 1)
                       && (settings.multicastInterface == 0
                           || ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) == 0)
                       && (settings.multicastTtl == 0 || setOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, settings.multicastTtl))
                       && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (!ready) {
        error = errno == EADDRINUSE ? "Address and port are already in use." : std::strerror(errno);
        ::close(fd);
        return false;
    }
    impl_->fd = fd;
    return true;
}

void DatagramSocket::close()
{
    if (impl_->fd >= 0)
        ::close(impl_->fd);
    impl_->fd = -1;
}

bool DatagramSocket::isOpen() const
{
    return impl_->fd >= 0;
}

int DatagramSocket::localPort() const
{
    return impl_->fd < 0 ? 0 : posix::boundPort(impl_->fd);
}

int DatagramSocket::receiveBuffer() const
{
    return impl_->fd < 0 ? 0 : receiveBufferOf(impl_->fd);
}

int DatagramSocket::multicastTtl() const
{
    int ttl = 0;
    socklen_t length = sizeof ttl;
    if (impl_->fd < 0 || ::getsockopt(impl_->fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &length) != 0)
        return 0;
    return ttl;
}

bool DatagramSocket::joinGroup(Ipv4 group, Ipv4 interfaceAddress, std::string& error)
{
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(group);
    membership.imr_interface.s_addr = htonl(interfaceAddress);
    // Linux otherwise hands a socket bound to every address the datagrams of every group that
    // any socket of the machine joined, on any interface.
    const bool joined = setOption(impl_->fd, IPPROTO_IP, IP_MULTICAST_ALL, 0)
                        && ::setsockopt(impl_->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
    if (!joined)
        error = std::strerror(errno);
    return joined;
}

bool DatagramSocket::sendTo(Ipv4 address, int port, const std::uint8_t* bytes, std::size_t size, std::string& error)
{
    const sockaddr_in to = socketAddress(address, port);
    // The socket is non-blocking, so the call cannot be interrupted.
    const ssize_t sent = ::sendto(impl_->fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent == static_cast<ssize_t>(size))
        return true;
    error = sent < 0 ? std::strerror(errno) : "the datagram went out cut short";
    return false;
}

std::optional<DatagramSocket::Received> DatagramSocket::receive(std::uint8_t* buffer, std::size_t capacity)
{
    sockaddr_in from{};
    iovec part{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(impl_->fd, &message, 0);
    if (got < 0)
        return std::nullopt;
    Received received;
    received.size = static_cast<std::size_t>(got);  // without MSG_TRUNC, at most capacity
    received.source = ntohl(from.sin_addr.s_addr);
    received.sourcePort = ntohs(from.sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            received.destination = ntohl(info.ipi_addr.s_addr);
        }
    return received;
}

DatagramWait::Ready DatagramWait::waitForAny(std::span<DatagramSocket* const> sockets, const DatagramSocket& wake,
                                             Clock::time_point deadline)
{
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    for (const DatagramSocket* socket : sockets)
        if (socket->isOpen())
            fds.push_back({socket->impl_->fd, POLLIN, 0});
    const std::size_t watched = fds.size();
    if (wake.isOpen())
        fds.push_back({wake.impl_->fd, POLLIN, 0});
    // ppoll() keeps the deadline to the nanosecond, where poll() would round it to milliseconds.
    timespec left{};
    const timespec* timeout = nullptr;
    if (deadline != Clock::time_point::max()) {
        const auto now = Clock::now();
        const long long ns = deadline > now ? std::chrono::nanoseconds(deadline - now).count() : 0;
        left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeout = &left;
    }
    Ready ready;
    const int got = ::ppoll(fds.data(), fds.size(), timeout, nullptr);
    if (got < 0 && errno != EINTR)  // a failure the next call would meet too: not a loop that spins
        std::this_thread::sleep_until(std::min(deadline, Clock::now() + WithoutWake));
    if (got <= 0)
        return ready;  // the deadline, a signal or a failure: the caller looks again
    // An error the system holds for a socket (an ICMP answer to one of its sends) counts as
    // arrived: the next read takes it.
    for (std::size_t i = 0; i < watched; ++i)
        ready.socket = ready.socket || fds[i].revents != 0;
    ready.wake = watched < fds.size() && fds[watched].revents != 0;
    return ready;
}

}  // namespace net
