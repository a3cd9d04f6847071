#include "loopbackPeers.h"

#include <stdexcept>

namespace peers {

namespace {

// Reads exactly `count` bytes, waiting at most 10 s for each piece.
bool receiveAll(net::TcpConnection& connection, void* buffer, int count)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (int got = 0; got < count;) {
        const int n = connection.receive(bytes + got, count - got, 10000);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

}  // namespace

int freeUdpPort()
{
    net::UdpServer probe([](const std::uint8_t*, std::size_t, const std::string&) {},
                         [](std::function<void()>) {}, [] {});
    std::string error;
    if (!probe.activate(0, error))
        throw std::runtime_error("cannot bind a UDP socket: " + error);
    return probe.localPort();
}

int closedTcpPort()
{
    net::TcpServer probe([](net::TcpConnection&) {});
    std::string error;
    if (!probe.activate("127.0.0.1", 0, error))
        throw std::runtime_error("cannot bind a TCP socket: " + error);
    return probe.localPort();
}

TcpPeer::TcpPeer(Reply reply) : reply_(reply)
{
    std::string error;
    if (!server_.activate("127.0.0.1", 0, error))
        throw std::runtime_error("cannot listen on loopback: " + error);
    port_ = server_.localPort();
}

void TcpPeer::serve(net::TcpConnection& connection)
{
    for (;;) {
        std::int32_t n = 0;
        if (!receiveAll(connection, &n, 4) || n <= 0)
            break;
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(n));
        if (!receiveAll(connection, frame.data(), n))
            break;
        std::size_t received = 0;
        {
            std::lock_guard hold(lock_);
            frames_.push_back(frame);
            received = frames_.size();
        }
        std::uint8_t ack = frame.back();
        if (reply_ == Reply::WrongByte)
            ack ^= 0x55;
        if (reply_ == Reply::CloseAfterTwo && received > 2)
            break;
        if (reply_ != Reply::Silent)
            connection.send(&ack, 1);
    }
}

std::vector<std::vector<std::uint8_t>> TcpPeer::frames()
{
    std::lock_guard hold(lock_);
    return frames_;
}

UdpPeer::UdpPeer(Reply reply, int ackPort) : reply_(reply), ackPort_(ackPort)
{
    std::string error;
    if (!server_.activate(0, error))
        throw std::runtime_error("cannot bind a UDP socket: " + error);
    port_ = server_.localPort();
}

void UdpPeer::serve(const std::uint8_t* bytes, std::size_t size, const std::string& from)
{
    if (size < 8)
        return;
    std::vector<std::uint8_t> stamp(bytes + size - 8, bytes + size);
    std::size_t received = 0;
    {
        std::lock_guard hold(lock_);
        datagrams_.emplace_back(bytes, bytes + size);
        received = datagrams_.size();
    }
    if (reply_ == Reply::DropEveryOther && received % 2 == 0)
        return;
    if (reply_ == Reply::WrongStamp)
        stamp[0] ^= 0x01;
    if (reply_ == Reply::ShortAck)
        stamp.pop_back();
    std::string error;
    acknowledgements_.send(from, ackPort_, stamp.data(), stamp.size(), error);
}

std::vector<std::vector<std::uint8_t>> UdpPeer::datagrams()
{
    std::lock_guard hold(lock_);
    return datagrams_;
}

}  // namespace peers
