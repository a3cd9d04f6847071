#include "platform/net/tcpServer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/net/connectionWorkers.h"
#include "platform/net/socketTiming.h"
#include "platform/net/winSocket.h"

#include <mstcpip.h>

namespace net {

namespace {

// Winsock does not reliably wake a thread blocked in recv or accept when another thread shuts
// the socket down, so every socket here is non-blocking and waits on its network event
// together with a stop event that the stopping thread signals.
class WinConnection final : public ServedConnection {
public:
    WinConnection(SOCKET s, const sockaddr_in& peer)
        : socket_(s), address_(win::addressText(peer)), port_(std::to_string(ntohs(peer.sin_port)))
    {
        // Replaces the accept event that the socket inherited from the listening socket.
        selected_ = networkEvents_.valid() && stop_.valid()
                    && WSAEventSelect(socket_, networkEvents_.handle(), FD_READ | FD_WRITE | FD_CLOSE) == 0;
        tcp_keepalive probing{1, KeepAliveIdleS * 1000, KeepAliveIntervalS * 1000};
        DWORD returned = 0;
        WSAIoctl(socket_, SIO_KEEPALIVE_VALS, &probing, sizeof probing, nullptr, 0, &returned, nullptr, nullptr);
    }
    ~WinConnection() override { close(); }

    bool valid() const { return selected_; }
    const std::string& peerAddress() const override { return address_; }
    const std::string& peerPort() const override { return port_; }

    int receive(void* buffer, int count, int timeoutMs) override
    {
        if (count <= 0)
            return -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int got = ::recv(socket_, static_cast<char*>(buffer), count, 0);
            if (got >= 0)
                return got;
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                return -1;
            const int waitMs = timeoutMs < 0 ? -1 : leftMs(until);
            if (waitMs == 0)
                return -1;
            if (!win::waitForSocket(socket_, networkEvents_, stop_, waitMs))
                return -1;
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
        do {
            const int done = ::send(socket_, p + sent, count - sent, 0);
            if (done >= 0) {
                sent += done;
                continue;
            }
            const int waitMs = timeoutMs < 0 ? -1 : leftMs(until);
            if (WSAGetLastError() != WSAEWOULDBLOCK || waitMs == 0
                || !win::waitForSocket(socket_, networkEvents_, stop_, waitMs))
                return -1;
        } while (sent < count);
        return sent;
    }

    void close() override
    {
        std::lock_guard lock(socketLock_);
        if (socket_ == INVALID_SOCKET)
            return;
        ::shutdown(socket_, SD_BOTH);
        ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

    // From another thread: ends the connection and wakes the worker's waits; the worker still
    // closes.
    void shutdownBoth() override
    {
        std::lock_guard lock(socketLock_);
        if (socket_ != INVALID_SOCKET)
            ::shutdown(socket_, SD_BOTH);
        stop_.signal();
    }

private:
    // Written only by the worker thread (close), under socketLock_; the worker reads it freely,
    // other threads only under socketLock_.
    SOCKET socket_;
    std::mutex socketLock_;
    const win::Event networkEvents_;  // the socket's network events (readable, writable, closed)
    const win::Event stop_;      // signalled by shutdownBoth
    bool selected_ = false;      // the socket reports to networkEvents_ (and so is non-blocking)
    const std::string address_;
    const std::string port_;
};

// An accept that failed for that one connection (reset or given up while it waited in the
// backlog): the next one can be accepted at once.
bool connectionFailed(int error)
{
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAETIMEDOUT;
}

}  // namespace

struct TcpServer::Impl {
    explicit Impl(Limits given) : limits(given) {}

    AcceptHandler onAccept;

    // Listening state: written by activate/deactivate on the owner's thread; the accepting
    // thread reads listenSocket and the events while it runs (they outlive it).
    SOCKET listenSocket = INVALID_SOCKET;
    std::unique_ptr<win::Event> pending;  // a connection is waiting to be accepted
    std::unique_ptr<win::Event> wake;     // deactivation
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
        int size = sizeof peer;
        const SOCKET s = ::accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &size);
        if (s != INVALID_SOCKET && limits.closeBeyond && workers.serving() >= limits.connections) {
            ::closesocket(s);
            continue;
        }
        if (s != INVALID_SOCKET) {
            auto connection = std::make_shared<WinConnection>(s, peer);
            // Out of event objects or threads, the connection is closed at once; the system is
            // short of something, so give it a moment before the next.
            if (!connection->valid() || !workers.start(std::move(connection), onAccept))
                if (!win::waitForSocket(listenSocket, *pending, *wake, -1))
                    return;
            continue;
        }
        if (connectionFailed(WSAGetLastError()))
            continue;
        // None pending, or a transient error. A pending connection need not signal again (Wine
        // signals FD_ACCEPT after an accept that succeeded only), so the wait is bounded.
        if (!win::waitForSocket(listenSocket, *pending, *wake, -1))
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
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return false;
    }
    sockaddr_in local{};
    if (!win::makeAddress(address, port, local)) {
        error = "Invalid address or port.";
        return false;
    }
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return false;
    }
    // Exclusive use: no other socket may bind this port while we hold it (SO_REUSEADDR would
    // let another program take it over). Connections left in TIME_WAIT do not stop a restart.
    const BOOL on = TRUE;
    ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(fd, Backlog) != 0) {
        error = win::bindErrorText(WSAGetLastError());
        ::closesocket(fd);
        return false;
    }
    auto pending = std::make_unique<win::Event>();
    auto wake = std::make_unique<win::Event>();
    if (!pending->valid() || !wake->valid()
        || WSAEventSelect(fd, pending->handle(), FD_ACCEPT) != 0) {
        error = win::errorText(WSAGetLastError());
        ::closesocket(fd);
        return false;
    }
    s.boundPort = win::boundPort(fd);
    s.listenSocket = fd;
    s.pending = std::move(pending);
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
    s.wake->signal();
    s.acceptor.join();
    ::closesocket(s.listenSocket);
    s.listenSocket = INVALID_SOCKET;
    s.pending.reset();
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
