#include "platform/net/tcpListener.h"

#include <chrono>
#include <mutex>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/net/posixSocket.h"
#include "platform/net/socketTiming.h"

namespace net {

namespace {

class PosixConnection final : public ServedConnection {
public:
    PosixConnection(int fd, const sockaddr_in& peer)
        : ServedConnection(addressText(peer), std::to_string(ntohs(peer.sin_port))), fd_(fd)
    {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleS, sizeof KeepAliveIdleS);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalS, sizeof KeepAliveIntervalS);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
    }
    ~PosixConnection() override { close(); }

    int receive(void* buffer, int count, int timeoutMs) override
    {
        if (count <= 0)
            return -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, static_cast<size_t>(count), MSG_DONTWAIT);
            if (got >= 0)
                return static_cast<int>(got);
            if (errno != EAGAIN && errno != EINTR)
                return -1;
            const int waitMs = timeoutMs < 0 ? -1 : leftMs(until);
            if (waitMs == 0)
                return -1;
            // A shutdown from another thread makes the socket ready.
            posix::waitForSocket(fd_, POLLIN, -1, waitMs);
        }
    }

    // Sends all `count` bytes, as a blocking send does, unless the connection fails or is ended.
    int send(const void* buffer, int count, int timeoutMs) override
    {
        if (count < 0)
            return -1;
        const char* p = static_cast<const char*>(buffer);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int sent = 0;
        while (sent < count) {
            const ssize_t done =
                ::send(fd_, p + sent, static_cast<size_t>(count - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (done >= 0) {
                sent += static_cast<int>(done);
                continue;
            }
            if (errno != EAGAIN && errno != EINTR)
                return -1;
            const int waitMs = timeoutMs < 0 ? -1 : leftMs(until);
            if (waitMs == 0)
                return -1;
            posix::waitForSocket(fd_, POLLOUT, -1, waitMs);
        }
        return sent;
    }

    void close() override
    {
        std::lock_guard lock(fdLock_);
        if (fd_ < 0)
            return;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }

    // From another thread: wakes the worker's blocking calls; the worker still closes.
    void shutdownBoth() override
    {
        std::lock_guard lock(fdLock_);
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }

private:
    // Written only by the worker thread (close), under fdLock_; the worker reads it freely,
    // other threads only under fdLock_.
    int fd_;
    std::mutex fdLock_;
};

// An accept that failed for that one connection: it was reset or aborted in the backlog, or
// Linux passed on a network error pending on it. The next one can be accepted at once.
bool connectionFailed(int error)
{
    switch (error) {
    case ECONNABORTED: case EPROTO: case EINTR: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
    case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case EPERM:
        return true;
    default:
        return false;
    }
}

// Non-blocking, so that accept() never waits; wait() polls it together with an event that
// wake() signals.
class PosixListener final : public TcpListener {
public:
    PosixListener(int fd, std::unique_ptr<posix::WakeEvent> wake) : fd_(fd), wake_(std::move(wake)) {}
    ~PosixListener() override { ::close(fd_); }

    Accept accept(std::shared_ptr<ServedConnection>& connection) override
    {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd >= 0) {
            connection = std::make_shared<PosixConnection>(fd, peer);
            return Accept::Connection;
        }
        // Else none pending, or the system is short of descriptors or memory.
        return connectionFailed(errno) ? Accept::Failed : Accept::None;
    }
    bool wait() override { return posix::waitForSocket(fd_, POLLIN, wake_->fd(), -1); }
    void wake() override { wake_->signal(); }
    int port() const override { return posix::boundPort(fd_); }

private:
    const int fd_;
    const std::unique_ptr<posix::WakeEvent> wake_;
};

}  // namespace

std::unique_ptr<TcpListener> TcpListener::open(const std::string& address, int port, std::string& error)
{
    sockaddr_in local{};
    if (!makeAddress(address, port, local)) {
        error = "Invalid address or port.";
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // A restart right after a close must not fail on connections left in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(fd, TcpServer::Backlog) != 0) {
        error = posix::bindErrorText(errno);
        ::close(fd);
        return nullptr;
    }
    auto wake = std::make_unique<posix::WakeEvent>();
    if (!wake->valid()) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixListener>(fd, std::move(wake));
}

}  // namespace net
