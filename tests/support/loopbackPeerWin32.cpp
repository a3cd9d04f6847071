#include "support/loopbackPeer.h"

#include <vector>

#include <mswsock.h>

#include "platform/net/winSocket.h"

#include <iphlpapi.h>

namespace loopback {

namespace {

using net::win::started;

sockaddr_in address(int port, u_long host = INADDR_LOOPBACK)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(host);
    return a;
}

SOCKET open(Protocol protocol)
{
    if (!started())
        return INVALID_SOCKET;
    return protocol == Protocol::Tcp ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                                     : ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

SOCKET socketOf(std::intptr_t socket)
{
    return static_cast<SOCKET>(socket);
}

int portOf(SOCKET s)
{
    sockaddr_in a{};
    int size = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

// Readable (or, with `write`, writable); a failed connect counts as ready for writing, so the
// caller then reads the socket's error.
bool waitReady(SOCKET s, int timeoutMs, bool write = false)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, write ? &failed : nullptr,
                    timeoutMs < 0 ? nullptr : &limit)
           > 0;
}

}  // namespace

int freePort(Protocol protocol)
{
    const SOCKET s = open(protocol);
    const sockaddr_in a = address(0, INADDR_ANY);
    ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const int port = portOf(s);
    ::closesocket(s);
    return port;
}

PortConnections connectionsOnPort(int port)
{
    ULONG size = 0;
    GetTcpTable(nullptr, &size, FALSE);
    std::vector<std::uint8_t> buffer(size);
    auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
    if (GetTcpTable(table, &size, FALSE) != NO_ERROR)
        return {-1, -1, -1};
    PortConnections found;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) != port)
            continue;
        found.established += table->table[i].dwState == MIB_TCP_STATE_ESTAB;
        found.halfClosed += table->table[i].dwState == MIB_TCP_STATE_CLOSE_WAIT;
    }
    return found;
}

bool bindsWithAddressReuse(Protocol protocol, int port)
{
    const SOCKET s = open(protocol);
    const BOOL on = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    const sockaddr_in a = address(port, INADDR_ANY);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0
                       && (protocol != Protocol::Tcp || ::listen(s, 1) == 0);
    ::closesocket(s);
    return bound;
}

TcpPeer::TcpPeer(int port, int connectTimeoutMs, std::uint32_t from)
    : socket_(static_cast<std::intptr_t>(open(Protocol::Tcp)))
{
    const SOCKET s = socketOf(socket_);
    if (from != 0) {
        const sockaddr_in local = address(0, from);
        ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    const sockaddr_in a = address(port);
    if (connectTimeoutMs < 0) {
        connected_ = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    } else {
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            connected_ = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            int error = 0;
            int size = sizeof error;
            connected_ = waitReady(s, connectTimeoutMs, true)
                         && ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0
                         && error == 0;
        }
        nonBlocking = 0;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
    }
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

TcpPeer::~TcpPeer()
{
    close();
}

int TcpPeer::localPort() const
{
    return portOf(socketOf(socket_));
}

bool TcpPeer::send(const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const int sent = ::send(socketOf(socket_), p, static_cast<int>(count), 0);
        if (sent <= 0)
            return false;
        p += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::optional<std::uint8_t> TcpPeer::receiveByte(int timeoutMs)
{
    char b = 0;
    if (!waitReady(socketOf(socket_), timeoutMs) || ::recv(socketOf(socket_), &b, 1, 0) != 1)
        return std::nullopt;
    return static_cast<std::uint8_t>(b);
}

int TcpPeer::receive(void* bytes, std::size_t count, int timeoutMs)
{
    if (!waitReady(socketOf(socket_), timeoutMs))
        return -1;
    const int got = ::recv(socketOf(socket_), static_cast<char*>(bytes), static_cast<int>(count), 0);
    return got > 0 ? got : 0;
}

bool TcpPeer::closedByPeer(int timeoutMs)
{
    char b = 0;
    return waitReady(socketOf(socket_), timeoutMs) && ::recv(socketOf(socket_), &b, 1, 0) <= 0;
}

void TcpPeer::reset()
{
    const linger abort{1, 0};
    ::setsockopt(socketOf(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    close();
}

void TcpPeer::close()
{
    if (socket_ >= 0)
        ::closesocket(socketOf(socket_));
    socket_ = -1;
}

UdpPeer::UdpPeer(int port, std::uint32_t host) : socket_(static_cast<std::intptr_t>(open(Protocol::Udp)))
{
    const SOCKET s = socketOf(socket_);
    const sockaddr_in a = address(port, host);
    ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // A peer that sent to a closed port receives on as it does on other systems.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

UdpPeer::UdpPeer(int port, MulticastGroup group) : socket_(static_cast<std::intptr_t>(open(Protocol::Udp)))
{
    const SOCKET s = socketOf(socket_);
    const sockaddr_in a = address(port, INADDR_ANY);
    ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(group.address);
    membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership), sizeof membership);
}

UdpPeer::~UdpPeer()
{
    ::closesocket(socketOf(socket_));
}

int UdpPeer::localPort() const
{
    return portOf(socketOf(socket_));
}

bool UdpPeer::sendTo(int port, const std::vector<std::uint8_t>& bytes)
{
    const sockaddr_in a = address(port);
    return ::sendto(socketOf(socket_), reinterpret_cast<const char*>(bytes.data()),
                    static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a)
           == static_cast<int>(bytes.size());
}

std::optional<Datagram> UdpPeer::receive(int timeoutMs)
{
    if (!waitReady(socketOf(socket_), timeoutMs))
        return std::nullopt;
    Datagram d;
    d.bytes.resize(65536);
    sockaddr_in from{};
    int size = sizeof from;
    const int got = ::recvfrom(socketOf(socket_), reinterpret_cast<char*>(d.bytes.data()),
                               static_cast<int>(d.bytes.size()), 0, reinterpret_cast<sockaddr*>(&from),
                               &size);
    if (got < 0)
        return std::nullopt;
    d.bytes.resize(static_cast<std::size_t>(got));
    d.sourcePort = ntohs(from.sin_port);
    return d;
}

}  // namespace loopback
