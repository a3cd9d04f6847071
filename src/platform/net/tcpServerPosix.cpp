#include "platform/net/tcpServer.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/net/connectionWorkers.h"
#include "platform/net/posixSocket.h"

namespace net {

namespace {

class PosixConnection final : public ServedConnection {
public:
    PosixConnection(int fd, const sockaddr_in& peer)
        : fd_(fd), address_(posix::addressText(peer)), port_(std::to_string(ntohs(peer.sin_port)))
    {
    }
    ~PosixConnection() override { close(); }

    const std::string& peerAddress() const override { return address_; }
    const std::string& peerPort() const override { return port_; }

    int receive(void* buffer, int count, int timeoutMs) override
    {
        if (count <= 0)
            return -1;
        if (timeoutMs >= 0) {
            pollfd p{fd_, POLLIN, 0};
            int ready;
            do
                ready = ::poll(&p, 1, timeoutMs);
            while (ready < 0 && errno == EINTR);
            if (ready <= 0)
                return -1;
        }
        ssize_t got;
        do
            got = ::recv(fd_, buffer, static_cast<size_t>(count), 0);
        while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : static_cast<int>(got);
    }

    int send(const void* buffer, int count) override
    {
        if (count < 0)
            return -1;
        ssize_t sent;
        do
            sent = ::send(fd_, buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent < 0 ? -1 : static_cast<int>(sent);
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

}  // namespace

struct TcpServer::Impl {
    AcceptHandler onAccept;

    // Listening state: written by activate/deactivate on the owner's thread; the accepting
    // thread reads listenFd and wake while it runs (they outlive it).
    int listenFd = -1;
    std::unique_ptr<posix::WakeEvent> wake;
    std::thread acceptor;
    std::atomic<bool> isActive{false};
    int boundPort = 0;

    ConnectionWorkers workers{MaxConnections};

    void acceptLoop();
};

void TcpServer::Impl::acceptLoop()
{
    for (;;) {
        if (!workers.waitForSlot())
            return;
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake->fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0)
            continue;  // the peer gave up meanwhile, or a transient error: wait for the next
        workers.start(std::make_shared<PosixConnection>(fd, peer), onAccept);
    }
}

TcpServer::TcpServer(AcceptHandler onAccept) : impl_(std::make_unique<Impl>())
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
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    s.boundPort = ntohs(bound.sin_port);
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
