// The TCP server's portable half: the accepting thread and its workers over the backend's
// listening socket (tcpListener.h).
#include "platform/net/tcpServer.h"

#include <atomic>
#include <thread>

#include "platform/net/connectionWorkers.h"
#include "platform/net/tcpListener.h"

namespace net {

struct TcpServer::Impl {
    explicit Impl(Limits given) : limits(given) {}

    AcceptHandler onAccept;
    AcceptFilter admits;  // may be empty: every peer

    // Listening state: written by activate/deactivate on the owner's thread; the accepting
    // thread uses the listener while it runs (it outlives the thread).
    std::unique_ptr<TcpListener> listener;
    std::thread acceptor;
    std::atomic<bool> isActive{false};
    int boundPort = 0;

    Limits limits;
    ConnectionWorkers workers{limits.connections};

    void acceptLoop();
};

void TcpServer::Impl::acceptLoop()
{
    while (workers.waitForSlot(!limits.closeBeyond)) {
        std::shared_ptr<ServedConnection> connection;
        switch (listener->accept(connection)) {
        case TcpListener::Accept::Connection:
            if (limits.closeBeyond && workers.serving() >= limits.connections)
                break;  // dropped, which closes it
            if (admits && !admits(connection->peerAddress())) {
                connection->close();
                break;
            }
            // Out of threads, the connection is closed at once; give the system a moment.
            if (!workers.start(std::move(connection), onAccept) && !listener->wait())
                return;
            break;
        case TcpListener::Accept::Failed:
            break;
        case TcpListener::Accept::None:
            // Trying again at once would only spin: a connection stays queued meanwhile.
            if (!listener->wait())
                return;
            break;
        }
    }
}

TcpServer::TcpServer(AcceptHandler onAccept) : TcpServer(std::move(onAccept), Limits{}) {}

TcpServer::TcpServer(AcceptHandler onAccept, Limits limits) : TcpServer(std::move(onAccept), AcceptFilter{}, limits) {}

TcpServer::TcpServer(AcceptHandler onAccept, AcceptFilter admits)
    : TcpServer(std::move(onAccept), std::move(admits), Limits{})
{
}

TcpServer::TcpServer(AcceptHandler onAccept, AcceptFilter admits, Limits limits) : impl_(std::make_unique<Impl>(limits))
{
    impl_->onAccept = std::move(onAccept);
    impl_->admits = std::move(admits);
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
    s.listener = TcpListener::open(address, port, error);
    if (!s.listener)
        return false;
    s.boundPort = s.listener->port();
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
    // Closing a socket does not wake a thread blocked on it, so the listener's wait also
    // watches an event that wake() signals.
    s.listener->wake();
    s.acceptor.join();
    s.listener.reset();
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
