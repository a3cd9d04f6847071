#include "platform/net/tcpListener.h"

#include <chrono>
#include <mutex>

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
        : ServedConnection(addressText(peer), std::to_string(ntohs(peer.sin_port))), socket_(s)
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
};

// An accept that failed for that one connection (reset or given up while it waited in the
// backlog): the next one can be accepted at once.
bool connectionFailed(int error)
{
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAETIMEDOUT;
}

// Non-blocking (WSAEventSelect makes it so), so that accept() never waits; wait() waits for its
// accept event together with an event that wake() signals.
class WinListener final : public TcpListener {
public:
    WinListener(SOCKET s, std::unique_ptr<win::Event> pending, std::unique_ptr<win::Event> wake)
        : socket_(s), pending_(std::move(pending)), wake_(std::move(wake))
    {
    }
    ~WinListener() override { ::closesocket(socket_); }

    Accept accept(std::shared_ptr<ServedConnection>& connection) override
    {
        sockaddr_in peer{};
        int size = sizeof peer;
        const SOCKET s = ::accept(socket_, reinterpret_cast<sockaddr*>(&peer), &size);
        if (s != INVALID_SOCKET) {
            auto accepted = std::make_shared<WinConnection>(s, peer);
            // Out of event objects, the connection is closed at once: the system is short of
            // something.
            if (!accepted->valid())
                return Accept::None;
            connection = std::move(accepted);
            return Accept::Connection;
        }
        // Else none pending, or a transient error.
        return connectionFailed(WSAGetLastError()) ? Accept::Failed : Accept::None;
    }
    // A pending connection need not signal again (Wine signals FD_ACCEPT after an accept that
    // succeeded only), so the wait is bounded.
    bool wait() override { return win::waitForSocket(socket_, *pending_, *wake_, -1); }
    void wake() override { wake_->signal(); }
    int port() const override { return win::boundPort(socket_); }

private:
    const SOCKET socket_;
    const std::unique_ptr<win::Event> pending_;  // a connection is waiting to be accepted
    const std::unique_ptr<win::Event> wake_;     // deactivation
};

}  // namespace

std::unique_ptr<TcpListener> TcpListener::open(const std::string& address, int port, std::string& error)
{
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return nullptr;
    }
    sockaddr_in local{};
    if (!makeAddress(address, port, local)) {
        error = "Invalid address or port.";
        return nullptr;
    }
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return nullptr;
    }
    // Exclusive use: no other socket may bind this port while we hold it (SO_REUSEADDR would
    // let another program take it over). Connections left in TIME_WAIT do not stop a restart.
    const BOOL on = TRUE;
    ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(fd, TcpServer::Backlog) != 0) {
        error = win::bindErrorText(WSAGetLastError());
        ::closesocket(fd);
        return nullptr;
    }
    auto pending = std::make_unique<win::Event>();
    auto wake = std::make_unique<win::Event>();
    if (!pending->valid() || !wake->valid()
        || WSAEventSelect(fd, pending->handle(), FD_ACCEPT) != 0) {
        error = win::errorText(WSAGetLastError());
        ::closesocket(fd);
        return nullptr;
    }
    return std::make_unique<WinListener>(fd, std::move(pending), std::move(wake));
}

}  // namespace net
