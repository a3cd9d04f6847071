#include "loopbackPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace peers {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    return address;
}

int boundSocket(int type, int& port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(address.sin_port);
    const timeval wait{0, 200000};  // so that the serving loops look at their stop flags
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

}  // namespace

int freeUdpPort()
{
    int port = 0;
    close(boundSocket(SOCK_DGRAM, port));
    return port;
}

int closedTcpPort()
{
    int port = 0;
    close(boundSocket(SOCK_STREAM, port));
    return port;
}

TcpPeer::TcpPeer(Reply reply) : reply_(reply)
{
    listenFd_ = boundSocket(SOCK_STREAM, port_);
    listen(listenFd_, 1);
    thread_ = std::thread([this] { serve(); });
}

TcpPeer::~TcpPeer()
{
    thread_.join();
    close(listenFd_);
}

void TcpPeer::serve()
{
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 50; ++tries)  // up to 10 s for the sender to connect
        fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0)
        return;
    const timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (;;) {
        std::int32_t n = 0;
        if (recv(fd, &n, 4, MSG_WAITALL) != 4 || n <= 0)
            break;
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(n));
        if (recv(fd, frame.data(), frame.size(), MSG_WAITALL) != n)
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
            send(fd, &ack, 1, MSG_NOSIGNAL);
    }
    close(fd);
}

std::vector<std::vector<std::uint8_t>> TcpPeer::frames()
{
    std::lock_guard hold(lock_);
    return frames_;
}

UdpPeer::UdpPeer(Reply reply, int ackPort) : reply_(reply), ackPort_(ackPort)
{
    fd_ = boundSocket(SOCK_DGRAM, port_);
    thread_ = std::thread([this] { serve(); });
}

UdpPeer::~UdpPeer()
{
    stop_ = true;
    thread_.join();
    close(fd_);
}

void UdpPeer::serve()
{
    std::vector<std::uint8_t> datagram(65536);
    while (!stop_) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd_, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 8)
            continue;
        std::vector<std::uint8_t> stamp(datagram.begin() + got - 8, datagram.begin() + got);
        std::size_t received = 0;
        {
            std::lock_guard hold(lock_);
            datagrams_.emplace_back(datagram.begin(), datagram.begin() + got);
            received = datagrams_.size();
        }
        if (reply_ == Reply::DropEveryOther && received % 2 == 0)
            continue;
        if (reply_ == Reply::WrongStamp)
            stamp[0] ^= 0x01;
        if (reply_ == Reply::ShortAck)
            stamp.pop_back();
        from.sin_port = htons(std::uint16_t(ackPort_));
        sendto(fd_, stamp.data(), stamp.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

std::vector<std::vector<std::uint8_t>> UdpPeer::datagrams()
{
    std::lock_guard hold(lock_);
    return datagrams_;
}

}  // namespace peers
