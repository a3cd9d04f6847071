// Test peers on the loopback interface: a TCP client, a UDP socket, and free-port lookup.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

inline sockaddr_in address(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port that was free a moment ago (bind port 0 and read what the system chose).
inline int freePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a = address(0);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}
inline int freeTcpPort() { return freePort(SOCK_STREAM); }
inline int freeUdpPort() { return freePort(SOCK_DGRAM); }

inline bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

class TcpPeer {
public:
    // connectTimeoutMs >= 0: gives up connecting after that long (a receiver whose backlog is
    // full drops the handshake, and the system's retries would block for minutes).
    explicit TcpPeer(int port, int connectTimeoutMs = -1) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const sockaddr_in a = address(port);
        if (connectTimeoutMs < 0) {
            connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        } else {
            const int flags = ::fcntl(fd_, F_GETFL);
            ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
            if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                connected_ = true;
            } else if (errno == EINPROGRESS) {
                pollfd p{fd_, POLLOUT, 0};
                int error = 0;
                socklen_t size = sizeof error;
                connected_ = ::poll(&p, 1, connectTimeoutMs) > 0
                             && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
            ::fcntl(fd_, F_SETFL, flags);
        }
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~TcpPeer() { close(); }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    int localPort() const
    {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        return ntohs(a.sin_port);
    }

    bool send(const void* bytes, std::size_t count)
    {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        while (count > 0) {
            const ssize_t sent = ::send(fd_, p, count, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            p += sent;
            count -= static_cast<std::size_t>(sent);
        }
        return true;
    }
    bool send(const std::vector<std::uint8_t>& bytes) { return send(bytes.data(), bytes.size()); }

    // The next byte from the receiver, or nothing when none came within the time or the
    // connection ended.
    std::optional<std::uint8_t> receiveByte(int timeoutMs = 5000)
    {
        std::uint8_t b = 0;
        if (!waitReadable(fd_, timeoutMs) || ::recv(fd_, &b, 1, 0) != 1)
            return std::nullopt;
        return b;
    }
    // True once the receiver has closed the connection (end of stream or reset), within the time.
    bool closedByPeer(int timeoutMs = 5000)
    {
        std::uint8_t b = 0;
        return waitReadable(fd_, timeoutMs) && ::recv(fd_, &b, 1, 0) <= 0;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
};

struct Datagram {
    std::vector<std::uint8_t> bytes;
    int sourcePort = 0;
};

class UdpPeer {
public:
    // Bound to 127.0.0.1:port (0: the system chooses).
    explicit UdpPeer(int port = 0) : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        const sockaddr_in a = address(port);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int localPort() const
    {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        return ntohs(a.sin_port);
    }
    bool sendTo(int port, const std::vector<std::uint8_t>& bytes)
    {
        const sockaddr_in a = address(port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                        sizeof a) == static_cast<ssize_t>(bytes.size());
    }
    std::optional<Datagram> receive(int timeoutMs = 5000)
    {
        if (!waitReadable(fd_, timeoutMs))
            return std::nullopt;
        Datagram d;
        d.bytes.resize(65536);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            return std::nullopt;
        d.bytes.resize(static_cast<std::size_t>(got));
        d.sourcePort = ntohs(from.sin_port);
        return d;
    }

private:
    int fd_;
};

}  // namespace loopback
