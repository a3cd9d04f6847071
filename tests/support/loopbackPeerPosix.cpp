#include "support/loopbackPeer.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

namespace {

sockaddr_in address(int port, std::uint32_t host = INADDR_LOOPBACK)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(host);
    return a;
}

int typeOf(Protocol protocol)
{
    return protocol == Protocol::Tcp ? SOCK_STREAM : SOCK_DGRAM;
}

int fdOf(std::intptr_t socket)
{
    return static_cast<int>(socket);
}

int portOf(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

int freePort(Protocol protocol)
{
    const int fd = ::socket(AF_INET, typeOf(protocol), 0);
    const sockaddr_in a = address(0, INADDR_ANY);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const int port = portOf(fd);
    ::close(fd);
    return port;
}

bool bindsWithAddressReuse(Protocol protocol, int port)
{
    const int fd = ::socket(AF_INET, typeOf(protocol), 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = address(port, INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0
                       && (protocol != Protocol::Tcp || ::listen(fd, 1) == 0);
    ::close(fd);
    return bound;
}

PortConnections connectionsOnPort(int port)
{
    // Rows of "sl local_address rem_address st tx_queue:rx_queue ...", addresses as hex IP:port,
    // queues in hex; state 01 is ESTABLISHED, 08 CLOSE_WAIT, 0A LISTEN, whose receive queue is
    // its accept queue.
    std::ifstream table("/proc/net/tcp");
    if (!table)
        return {-1, -1, -1};
    std::string line;
    std::getline(table, line);
    PortConnections found;
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues;
        row >> slot >> local >> remote >> state >> queues;
        const auto colon = local.find(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        found.established += state == "01";
        found.halfClosed += state == "08";
        const auto queuesColon = queues.find(':');
        if (state == "0A" && found.acceptQueue < 0 && queuesColon != std::string::npos)
            found.acceptQueue = std::stoi(queues.substr(queuesColon + 1), nullptr, 16);
    }
    return found;
}

TcpPeer::TcpPeer(int port, int connectTimeoutMs, std::uint32_t from) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
{
    const int fd = fdOf(socket_);
    if (from != 0) {
        const sockaddr_in local = address(0, from);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    const sockaddr_in a = address(port);
    if (connectTimeoutMs < 0) {
        connected_ = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            connected_ = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            connected_ = ::poll(&p, 1, connectTimeoutMs) > 0
                         && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::fcntl(fd, F_SETFL, flags);
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TcpPeer::~TcpPeer()
{
    close();
}

int TcpPeer::localPort() const
{
    return portOf(fdOf(socket_));
}

bool TcpPeer::send(const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t sent = ::send(fdOf(socket_), p, count, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::optional<std::uint8_t> TcpPeer::receiveByte(int timeoutMs)
{
    std::uint8_t b = 0;
    if (!waitReadable(fdOf(socket_), timeoutMs) || ::recv(fdOf(socket_), &b, 1, 0) != 1)
        return std::nullopt;
    return b;
}

int TcpPeer::receive(void* bytes, std::size_t count, int timeoutMs)
{
    if (!waitReadable(fdOf(socket_), timeoutMs))
        return -1;
    const ssize_t got = ::recv(fdOf(socket_), bytes, count, 0);
    return got > 0 ? static_cast<int>(got) : 0;
}

bool TcpPeer::closedByPeer(int timeoutMs)
{
    std::uint8_t b = 0;
    return waitReadable(fdOf(socket_), timeoutMs) && ::recv(fdOf(socket_), &b, 1, 0) <= 0;
}

void TcpPeer::reset()
{
    const linger abort{1, 0};
    ::setsockopt(fdOf(socket_), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
}

void TcpPeer::close()
{
    if (socket_ >= 0)
        ::close(fdOf(socket_));
    socket_ = -1;
}

UdpPeer::UdpPeer(int port, std::uint32_t host) : socket_(::socket(AF_INET, SOCK_DGRAM, 0))
{
    const sockaddr_in a = address(port, host);
    ::bind(fdOf(socket_), reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

UdpPeer::UdpPeer(int port, MulticastGroup group) : socket_(::socket(AF_INET, SOCK_DGRAM, 0))
{
    const sockaddr_in a = address(port, INADDR_ANY);
    ::bind(fdOf(socket_), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(group.address);
    membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fdOf(socket_), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
}

UdpPeer::~UdpPeer()
{
    ::close(fdOf(socket_));
}

int UdpPeer::localPort() const
{
    return portOf(fdOf(socket_));
}

bool UdpPeer::sendTo(int port, const std::vector<std::uint8_t>& bytes)
{
    const sockaddr_in a = address(port);
    return ::sendto(fdOf(socket_), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                    sizeof a)
           == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpPeer::receive(int timeoutMs)
{
    if (!waitReadable(fdOf(socket_), timeoutMs))
        return std::nullopt;
    Datagram d;
    d.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = ::recvfrom(fdOf(socket_), d.bytes.data(), d.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0)
        return std::nullopt;
    d.bytes.resize(static_cast<std::size_t>(got));
    d.sourcePort = ntohs(from.sin_port);
    return d;
}

}  // namespace loopback
