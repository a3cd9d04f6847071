#include "platform/net/udp.h"

#include <vector>

#include <poll.h>
#include <sys/socket.h>

#include "platform/net/listenerThread.h"
#include "platform/net/posixSocket.h"

namespace net {

struct UdpServer::Impl {
    ReadHandler onRead;
    HandOver handOver;
    RunPending runPending;

    // Written by activate/deactivate on the owner's thread; the listener thread reads fd and
    // wake while it runs (they outlive it).
    int fd = -1;
    std::unique_ptr<posix::WakeEvent> wake;
    ListenerThread listener;
    bool isActive = false;
    int boundPort = 0;

    void listen();
};

void UdpServer::Impl::listen()
{
    std::vector<std::uint8_t> buffer(MaxDatagram);
    while (!listener.stopRequested()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake->fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, WaitMs);
        if (ready <= 0 || fds[1].revents != 0)
            continue;  // time-out, interruption, or a stop that the loop condition sees
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&peer), &size);
        if (got < 0)
            continue;  // a receive error skips this datagram
        const std::string address = posix::addressText(peer);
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
    sockaddr_in local{};
    if (!posix::makeAddress("0.0.0.0", port, local)) {
        error = "Invalid port.";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = posix::bindErrorText(errno);
        ::close(fd);
        return false;
    }
    const int on = 1;
    const int bufferBytes = ReceiveBufferBytes;
    auto wake = std::make_unique<posix::WakeEvent>();
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) != 0
        || !wake->valid()) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    s.boundPort = posix::boundPort(fd);
    s.fd = fd;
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
    ::close(s.fd);
    s.fd = -1;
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
    int fd = -1;  // created by the first send, kept for the run
};

UdpClient::UdpClient() : impl_(std::make_unique<Impl>()) {}

UdpClient::~UdpClient()
{
    if (impl_->fd >= 0)
        ::close(impl_->fd);
}

bool UdpClient::send(const std::string& host, int port, const void* buffer, std::size_t count,
                     std::string& error)
{
    sockaddr_in to{};
    if (!posix::makeAddress(host, port, to)) {
        error = "Invalid address or port.";
        return false;
    }
    if (impl_->fd < 0) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        impl_->fd = fd;
    }
    const ssize_t sent =
        ::sendto(impl_->fd, buffer, count, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (static_cast<std::size_t>(sent) != count) {
        error = "Fewer bytes sent than asked.";
        return false;
    }
    return true;
}

}  // namespace net
