#include "platform/net/udp.h"

#include <vector>

#include "platform/net/listenerThread.h"
#include "platform/net/winSocket.h"

namespace net {

namespace {

bool setOption(SOCKET s, int name, int value)
{
    return ::setsockopt(s, SOL_SOCKET, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

struct UdpServer::Impl {
    ReadHandler onRead;
    HandOver handOver;
    RunPending runPending;

    // Written by activate/deactivate on the owner's thread; the listener thread reads the
    // socket and the events while it runs (they outlive it).
    SOCKET socket = INVALID_SOCKET;
    std::unique_ptr<win::Event> readable;  // the socket's network events
    std::unique_ptr<win::Event> wake;      // deactivation
    ListenerThread listener;
    bool isActive = false;
    int boundPort = 0;

    void listen();
};

void UdpServer::Impl::listen()
{
    std::vector<std::uint8_t> buffer(MaxDatagram);
    while (!listener.stopRequested()) {
        sockaddr_in peer{};
        int size = sizeof peer;
        const int got = ::recvfrom(socket, reinterpret_cast<char*>(buffer.data()),
                                   static_cast<int>(buffer.size()), 0,
                                   reinterpret_cast<sockaddr*>(&peer), &size);
        if (got < 0) {
            // Nothing there: wait (at most WaitMs, so that a stop is seen in any case). Any other
            // receive error skips this datagram.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                win::waitForSocket(socket, *readable, *wake, WaitMs);
            continue;
        }
        const std::string address = win::addressText(peer);
        handOver([&] { onRead(buffer.data(), static_cast<std::size_t>(got), address); });
    }
}

UdpServer::UdpServer(ReadHandler onRead, HandOver handOver, RunPending runPending)
    : impl_(std::make_unique<Impl>())
{
    impl_->onRead = std::move(onRead);
    impl_->handOver = std::move(handOver);
    impl_->runPending = std::move(runPending);
}

UdpServer::~UdpServer()
{
    deactivate();
}

bool UdpServer::activate(int port, std::string& error)
{
    Impl& s = *impl_;
    if (s.isActive)
        return true;
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return false;
    }
    sockaddr_in local{};
    if (!win::makeAddress("0.0.0.0", port, local)) {
        error = "Invalid port.";
        return false;
    }
    const SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return false;
    }
    // Exclusive use: no other program may bind this port and take the frames.
    setOption(fd, SO_EXCLUSIVEADDRUSE, TRUE);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = win::bindErrorText(WSAGetLastError());
        ::closesocket(fd);
        return false;
    }
    auto readable = std::make_unique<win::Event>();
    auto wake = std::make_unique<win::Event>();
    if (!setOption(fd, SO_BROADCAST, TRUE) || !setOption(fd, SO_RCVBUF, ReceiveBufferBytes)
        || !win::ignorePortUnreachable(fd) || !readable->valid() || !wake->valid()
        || WSAEventSelect(fd, readable->handle(), FD_READ) != 0) {
        error = win::errorText(WSAGetLastError());
        ::closesocket(fd);
        return false;
    }
    s.boundPort = win::boundPort(fd);
    s.socket = fd;
    s.readable = std::move(readable);
    s.wake = std::move(wake);
    s.listener.start([&s] { s.listen(); });
    s.isActive = true;
    return true;
}

void UdpServer::deactivate()
{
    Impl& s = *impl_;
    if (!s.isActive)
        return;
    s.listener.stop([&s] { s.wake->signal(); }, s.runPending);
    ::closesocket(s.socket);
    s.socket = INVALID_SOCKET;
    s.readable.reset();
    s.wake.reset();
    s.boundPort = 0;
    s.isActive = false;
}

bool UdpServer::active() const
{
    return impl_->isActive;
}

int UdpServer::localPort() const
{
    return impl_->boundPort;
}

struct UdpClient::Impl {
    SOCKET socket = INVALID_SOCKET;  // created by the first send, kept for the run
};

UdpClient::UdpClient() : impl_(std::make_unique<Impl>()) {}

UdpClient::~UdpClient()
{
    if (impl_->socket != INVALID_SOCKET)
        ::closesocket(impl_->socket);
}

bool UdpClient::send(const std::string& host, int port, const void* buffer, std::size_t count,
                     std::string& error)
{
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return false;
    }
    sockaddr_in to{};
    if (!win::makeAddress(host, port, to)) {
        error = "Invalid address or port.";
        return false;
    }
    if (count > static_cast<std::size_t>(INT32_MAX)) {
        error = win::errorText(WSAEMSGSIZE);
        return false;
    }
    if (impl_->socket == INVALID_SOCKET) {
        const SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (fd == INVALID_SOCKET) {
            error = win::errorText(WSAGetLastError());
            return false;
        }
        if (!setOption(fd, SO_BROADCAST, TRUE) || !win::ignorePortUnreachable(fd)) {
            error = win::errorText(WSAGetLastError());
            ::closesocket(fd);
            return false;
        }
        impl_->socket = fd;
    }
    const int sent = ::sendto(impl_->socket, static_cast<const char*>(buffer), static_cast<int>(count),
                              0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        error = win::errorText(WSAGetLastError());
        return false;
    }
    if (static_cast<std::size_t>(sent) != count) {
        error = "Fewer bytes sent than asked.";
        return false;
    }
    return true;
}

}  // namespace net
