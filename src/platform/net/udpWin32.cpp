#include "platform/net/udpSockets.h"

#include "platform/net/udp.h"
#include "platform/net/winSocket.h"

namespace net {

namespace {

bool setOption(SOCKET s, int name, int value)
{
    return ::setsockopt(s, SOL_SOCKET, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

class WinListeningSocket final : public UdpListeningSocket {
public:
    WinListeningSocket(SOCKET s, std::unique_ptr<win::Event> readable, std::unique_ptr<win::Event> wake)
        : socket_(s), readable_(std::move(readable)), wake_(std::move(wake))
    {
    }
    ~WinListeningSocket() override { ::closesocket(socket_); }

    std::optional<std::size_t> receive(std::uint8_t* buffer, std::size_t capacity, std::string& peerAddress) override
    {
        sockaddr_in peer{};
        int size = sizeof peer;
        const int got = ::recvfrom(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0,
                                   reinterpret_cast<sockaddr*>(&peer), &size);
        if (got < 0) {
            // Nothing there: wait (at most WaitMs, so that a stop is seen in any case). Any other
            // receive error skips this datagram.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                win::waitForSocket(socket_, *readable_, *wake_, UdpServer::WaitMs);
            return std::nullopt;
        }
        peerAddress = addressText(peer);
        return static_cast<std::size_t>(got);
    }
    void wake() override { wake_->signal(); }
    int port() const override { return win::boundPort(socket_); }

private:
    const SOCKET socket_;
    const std::unique_ptr<win::Event> readable_;  // the socket's network events
    const std::unique_ptr<win::Event> wake_;      // deactivation
};

class WinSendingSocket final : public UdpSendingSocket {
public:
    explicit WinSendingSocket(SOCKET s) : socket_(s) {}
    ~WinSendingSocket() override { ::closesocket(socket_); }

    std::optional<std::size_t> sendTo(const std::string& host, int port, const void* buffer, std::size_t count,
                                      std::string& error) override
    {
        sockaddr_in to{};
        if (!makeAddress(host, port, to)) {
            error = "Invalid address or port.";
            return std::nullopt;
        }
        if (count > static_cast<std::size_t>(INT32_MAX)) {
            error = win::errorText(WSAEMSGSIZE);
            return std::nullopt;
        }
        const int sent = ::sendto(socket_, static_cast<const char*>(buffer), static_cast<int>(count), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            error = win::errorText(WSAGetLastError());
            return std::nullopt;
        }
        return static_cast<std::size_t>(sent);
    }

private:
    const SOCKET socket_;
};

}  // namespace

std::unique_ptr<UdpListeningSocket> UdpListeningSocket::open(int port, std::string& error)
{
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return nullptr;
    }
    sockaddr_in local{};
    if (!makeAddress("0.0.0.0", port, local)) {
        error = "Invalid port.";
        return nullptr;
    }
    const SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return nullptr;
    }
    // Exclusive use: no other program may bind this port and take the frames.
    setOption(fd, SO_EXCLUSIVEADDRUSE, TRUE);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = win::bindErrorText(WSAGetLastError());
        ::closesocket(fd);
        return nullptr;
    }
    auto readable = std::make_unique<win::Event>();
    auto wake = std::make_unique<win::Event>();
    if (!setOption(fd, SO_BROADCAST, TRUE) || !setOption(fd, SO_RCVBUF, UdpServer::ReceiveBufferBytes)
        || !win::ignorePortUnreachable(fd) || !readable->valid() || !wake->valid()
        || WSAEventSelect(fd, readable->handle(), FD_READ) != 0) {
        error = win::errorText(WSAGetLastError());
        ::closesocket(fd);
        return nullptr;
    }
    return std::make_unique<WinListeningSocket>(fd, std::move(readable), std::move(wake));
}

std::unique_ptr<UdpSendingSocket> UdpSendingSocket::open(std::string& error)
{
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return nullptr;
    }
    const SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return nullptr;
    }
    if (!setOption(fd, SO_BROADCAST, TRUE) || !win::ignorePortUnreachable(fd)) {
        error = win::errorText(WSAGetLastError());
        ::closesocket(fd);
        return nullptr;
    }
    return std::make_unique<WinSendingSocket>(fd);
}

}  // namespace net
