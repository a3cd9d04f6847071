#include "platform/net/tcpServer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/net/connectionWorkers.h"
#include "platform/net/posixSocket.h"
#include "platform/net/socketTiming.h"

namespace net {

namespace {

class PosixConnection final : public ServedConnection {
public:
    PosixConnection(int fd, const sockaddr_in& peer)
        : fd_(fd), address_(posix::addressText(peer)), port_(std::to_string(ntohs(peer.sin_port)))
    {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleS, sizeof KeepAliveIdleS);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalS, sizeof KeepAliveIntervalS);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
    }
    ~PosixConnection() override { close(); }

    const std::string& peerAddress() const override { return address_; }
    const std::string& peerPort() const override { return port_; }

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
    const std::string address_;
    const std::string port_;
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

}  // namespace

struct TcpServer::Impl {
    explicit Impl(Limits given) : limits(given) {}

    AcceptHandler onAccept;

    // Listening state: written by activate/deactivate on the owner's thread; the accepting
    // thread reads listenFd and wake while it runs (they outlive it).
    int listenFd = -1;
    std::unique_ptr<posix::WakeEvent> wake;
    std::thread acceptor;
    std::atomic<bool> isActive{false};
    int boundPort = 0;

    Limits limits;
    ConnectionWorkers workers{limits.connections};

    void acceptLoop();
};

void TcpServer::Impl::acceptLoop()
{
    for (;;) {
        if (!workers.waitForSlot(!limits.closeBeyond))
            return;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd >= 0 && limits.closeBeyond && workers.serving() >= limits.connections) {
            ::close(fd);
            continue;
        }
        if (fd >= 0) {
            // Out of threads, the connection is closed at once; give the system a moment.
            if (!workers.start(std::make_shared<PosixConnection>(fd, peer), onAccept)
                && !posix::waitForSocket(listenFd, POLLIN, wake->fd(), -1))
                return;
            continue;
        }
        if (connectionFailed(errno))
            continue;
        // None pending, or the system is short of descriptors or memory: the connection stays
        // queued, so trying again at once would only spin.
        if (!posix::waitForSocket(listenFd, POLLIN, wake->fd(), -1))
            return;
    }
}

TcpServer::TcpServer(AcceptHandler onAccept) : TcpServer(std::move(onAccept), Limits{}) {}

TcpServer::TcpServer(AcceptHandler onAccept, Limits limits) : impl_(std::make_unique<Impl>(limits))
{
    impl_->onAccept = std::move(onAccept);
}

TcpServer::~TcpServer()
{
    closeAll();
}

bool TcpServer::activate(const std::string& address, int port, std::string& error)
{
    Impl& s = *impl_;
    if (s.isActive)
        return true;
    sockaddr_in local{};
    if (!posix::makeAddress(address, port, local)) {
        error = "Invalid address or port.";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // A restart right after a close must not fail on connections left in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(fd, Backlog) != 0) {
        error = posix::bindErrorText(errno);
        ::close(fd);
        return false;
    }
    auto wake = std::make_unique<posix::WakeEvent>();
    if (!wake->valid()) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    s.boundPort = posix::boundPort(fd);
    s.listenFd = fd;
    s.wake = std::move(wake);
    s.workers.setStopping(false);
    s.acceptor = std::thread([&s] { s.acceptLoop(); });
    s.isActive = true;
    return true;
}

void TcpServer::deactivate()
{
    Impl& s = *impl_;
    if (!s.isActive)
        return;
    s.workers.setStopping(true);
    // Closing a socket does not wake a thread blocked on it, so the accepting thread also
    // polls an event that we signal here.
    s.wake->signal();
    s.acceptor.join();
    ::close(s.listenFd);
    s.listenFd = -1;
    s.wake.reset();
    s.boundPort = 0;
    s.isActive = false;
}

bool TcpServer::active() const
{
    return impl_->isActive;
}

int TcpServer::localPort() const
{
    return impl_->boundPort;
}

void TcpServer::closeAll()
{
    deactivate();
    impl_->workers.closeAll();
}

int TcpServer::connectionCount() const
{
    return impl_->workers.serving();
}

}  // namespace net
