#include "platform/net/udpSockets.h"

#include <poll.h>
#include <sys/socket.h>

#include "platform/net/posixSocket.h"
#include "platform/net/udp.h"

namespace net {

namespace {

class PosixListeningSocket final : public UdpListeningSocket {
public:
    PosixListeningSocket(int fd, std::unique_ptr<posix::WakeEvent> wake) : fd_(fd), wake_(std::move(wake)) {}
    ~PosixListeningSocket() override { ::close(fd_); }

    std::optional<std::size_t> receive(std::uint8_t* buffer, std::size_t capacity, std::string& peerAddress) override
    {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_->fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, UdpServer::WaitMs);
        if (ready <= 0 || fds[1].revents != 0)
            return std::nullopt;  // time-out, interruption, or a stop
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const ssize_t got = ::recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&peer), &size);
        if (got < 0)
            return std::nullopt;
        peerAddress = addressText(peer);
        return static_cast<std::size_t>(got);
    }
    void wake() override { wake_->signal(); }
    int port() const override { return posix::boundPort(fd_); }

private:
    const int fd_;
    const std::unique_ptr<posix::WakeEvent> wake_;
};

class PosixSendingSocket final : public UdpSendingSocket {
public:
    explicit PosixSendingSocket(int fd) : fd_(fd) {}
    ~PosixSendingSocket() override { ::close(fd_); }

    std::optional<std::size_t> sendTo(const std::string& host, int port, const void* buffer, std::size_t count,
                                      std::string& error) override
    {
        sockaddr_in to{};
        if (!makeAddress(host, port, to)) {
            error = "Invalid address or port.";
            return std::nullopt;
        }
        const ssize_t sent = ::sendto(fd_, buffer, count, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        return static_cast<std::size_t>(sent);
    }

private:
    const int fd_;
};

}  // namespace

std::unique_ptr<UdpListeningSocket> UdpListeningSocket::open(int port, std::string& error)
{
    sockaddr_in local{};
    if (!makeAddress("0.0.0.0", port, local)) {
        error = "Invalid port.";
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = posix::bindErrorText(errno);
        ::close(fd);
        return nullptr;
    }
    const int on = 1;
    const int bufferBytes = UdpServer::ReceiveBufferBytes;
    auto wake = std::make_unique<posix::WakeEvent>();
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) != 0
        || !wake->valid()) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixListeningSocket>(fd, std::move(wake));
}

std::unique_ptr<UdpSendingSocket> UdpSendingSocket::open(std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixSendingSocket>(fd);
}

}  // namespace net
