#include "senderLink.h"

#include "platform/net/winSocket.h"

namespace sender {

namespace {

using net::win::started;
using net::win::errorText;

std::string lastError() { return errorText(WSAGetLastError()); }

SOCKET socketOf(std::intptr_t fd) { return static_cast<SOCKET>(fd); }

bool resolve(const std::string& host, int port, sockaddr_in& address, std::string& error)
{
    if (!started()) {
        error = "cannot start Winsock";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = "cannot resolve host '" + host + "': " + errorText(rc);
        return false;
    }
    address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address.sin_port = htons(std::uint16_t(port));
    freeaddrinfo(found);
    return true;
}

std::string where(const std::string& host, int port)
{
    return host + ":" + std::to_string(port);
}

// Waits until the socket is readable (or writable); Ok, TimedOut, or Failed with the reason.
// A connect that fails shows up in the exception set.
LinkStatus waitFor(SOCKET s, bool writable, int timeoutMs, std::string& error)
{
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = select(0, writable ? nullptr : &ready, writable ? &ready : nullptr, &failed,
                          timeoutMs < 0 ? nullptr : &limit);
    if (rc > 0)
        return LinkStatus::Ok;
    if (rc == 0)
        return LinkStatus::TimedOut;
    error = "select: " + lastError();
    return LinkStatus::Failed;
}

}  // namespace

TcpLink::~TcpLink()
{
    if (fd_ >= 0)
        closesocket(socketOf(fd_));
}

LinkStatus TcpLink::connect(const std::string& host, int port, int timeoutMs, std::string& error)
{
    sockaddr_in address{};
    if (!resolve(host, port, address, error))
        return LinkStatus::Failed;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = "socket: " + lastError();
        return LinkStatus::Failed;
    }
    fd_ = static_cast<std::intptr_t>(s);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int code = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) {
            if (waitFor(s, true, timeoutMs, error) == LinkStatus::TimedOut) {
                error = "no connection to " + where(host, port) + " within " +
                        std::to_string(timeoutMs) + " ms";
                return LinkStatus::TimedOut;
            }
            int soError = 0;
            int length = sizeof soError;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
            code = soError;
        }
    }
    if (code != 0) {
        const bool refused = code == WSAECONNREFUSED;
        error = refused ? "connection to " + where(host, port) + " refused"
                        : "cannot connect to " + where(host, port) + ": " + errorText(code);
        return refused ? LinkStatus::Refused : LinkStatus::Failed;
    }
    // Back to blocking for the sends; receives wait with select.
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return LinkStatus::Ok;
}

LinkStatus TcpLink::send(std::span<const std::uint8_t> message, std::string& error)
{
    const int sent = ::send(socketOf(fd_), reinterpret_cast<const char*>(message.data()),
                            int(message.size()), 0);
    if (sent == int(message.size()))
        return LinkStatus::Ok;
    const int code = WSAGetLastError();
    if (sent < 0 && (code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAESHUTDOWN)) {
        error = "the bridge closed the connection";
        return LinkStatus::Closed;
    }
    error = sent < 0 ? "send: " + errorText(code)
                     : "send: only " + std::to_string(sent) + " of " +
                           std::to_string(message.size()) + " bytes left in one call";
    return LinkStatus::Failed;
}

LinkStatus TcpLink::receiveByte(std::uint8_t& byte, int timeoutMs, std::string& error)
{
    const LinkStatus ready = waitFor(socketOf(fd_), false, timeoutMs, error);
    if (ready != LinkStatus::Ok)
        return ready;
    const int got = recv(socketOf(fd_), reinterpret_cast<char*>(&byte), 1, 0);
    if (got == 1)
        return LinkStatus::Ok;
    const int code = WSAGetLastError();
    if (got == 0 || code == WSAECONNRESET || code == WSAECONNABORTED) {
        error = "the bridge closed the connection";
        return LinkStatus::Closed;
    }
    error = "recv: " + errorText(code);
    return LinkStatus::Failed;
}

UdpLink::~UdpLink()
{
    if (fd_ >= 0)
        closesocket(socketOf(fd_));
}

LinkStatus UdpLink::open(const std::string& host, int port, int ackPort, std::string& error)
{
    sockaddr_in address{};
    if (!resolve(host, port, address, error))
        return LinkStatus::Failed;
    target_.assign(reinterpret_cast<const std::uint8_t*>(&address),
                   reinterpret_cast<const std::uint8_t*>(&address) + sizeof address);
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        error = "socket: " + lastError();
        return LinkStatus::Failed;
    }
    fd_ = static_cast<std::intptr_t>(s);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(std::uint16_t(ackPort));
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot receive acknowledgements on UDP port " + std::to_string(ackPort) + ": " +
                lastError();
        return LinkStatus::Refused;
    }
    return LinkStatus::Ok;
}

LinkStatus UdpLink::send(std::span<const std::uint8_t> datagram, std::string& error)
{
    const int sent = sendto(socketOf(fd_), reinterpret_cast<const char*>(datagram.data()),
                            int(datagram.size()), 0,
                            reinterpret_cast<const sockaddr*>(target_.data()), int(target_.size()));
    if (sent == int(datagram.size()))
        return LinkStatus::Ok;
    error = "sendto: " + (sent < 0 ? lastError() : std::string("datagram cut short"));
    return LinkStatus::Failed;
}

LinkStatus UdpLink::receive(std::vector<std::uint8_t>& datagram, int timeoutMs, std::string& error)
{
    const LinkStatus ready = waitFor(socketOf(fd_), false, timeoutMs, error);
    if (ready != LinkStatus::Ok)
        return ready;
    datagram.resize(65536);
    const int got = recv(socketOf(fd_), reinterpret_cast<char*>(datagram.data()), int(datagram.size()), 0);
    if (got < 0) {
        // A refused port reported back by ICMP ends up here; the datagram counts as lost.
        datagram.clear();
        if (WSAGetLastError() == WSAECONNRESET)
            return LinkStatus::TimedOut;
        error = "recv: " + lastError();
        return LinkStatus::Failed;
    }
    datagram.resize(std::size_t(got));
    return LinkStatus::Ok;
}

}  // namespace sender
