// The UDP server's and client's portable half: the listener thread and its hand-over, and the
// client's one socket, over the backend's sockets (udpSockets.h).
#include "platform/net/udp.h"

#include <vector>

#include "platform/net/listenerThread.h"
#include "platform/net/udpSockets.h"

namespace net {

struct UdpServer::Impl {
    ReadHandler onRead;
    HandOver handOver;
    RunPending runPending;

    // Written by activate/deactivate on the owner's thread; the listener thread uses the socket
    // while it runs (it outlives the thread).
    std::unique_ptr<UdpListeningSocket> socket;
    ListenerThread listener;
    bool isActive = false;
    int boundPort = 0;

    void listen();
};

void UdpServer::Impl::listen()
{
    std::vector<std::uint8_t> buffer(MaxDatagram);
    while (!listener.stopRequested()) {
        std::string address;
        // Nothing after a time-out, a stop (which the loop condition sees) or a receive error,
        // which skips that datagram.
        const std::optional<std::size_t> got = socket->receive(buffer.data(), buffer.size(), address);
        if (got)
            handOver([&] { onRead(buffer.data(), *got, address); });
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
    s.socket = UdpListeningSocket::open(port, error);
    if (!s.socket)
        return false;
    s.boundPort = s.socket->port();
    s.listener.start([&s] { s.listen(); });
    s.isActive = true;
    return true;
}

void UdpServer::deactivate()
{
    Impl& s = *impl_;
    if (!s.isActive)
        return;
    s.listener.stop([&s] { s.socket->wake(); }, s.runPending);
    s.socket.reset();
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
    std::unique_ptr<UdpSendingSocket> socket;  // made by the first send, kept for the run
};

UdpClient::UdpClient() : impl_(std::make_unique<Impl>()) {}

UdpClient::~UdpClient() = default;

bool UdpClient::send(const std::string& host, int port, const void* buffer, std::size_t count,
                     std::string& error)
{
    if (!impl_->socket)
        impl_->socket = UdpSendingSocket::open(error);
    if (!impl_->socket)
        return false;
    const std::optional<std::size_t> sent = impl_->socket->sendTo(host, port, buffer, count, error);
    if (!sent)
        return false;
    if (*sent != count) {
        error = "Fewer bytes sent than asked.";
        return false;
    }
    return true;
}

}  // namespace net
