#include "senderLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sender {

namespace {

bool resolve(const std::string& host, int port, sockaddr_in& address, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = "cannot resolve host '" + host + "': " + gai_strerror(rc);
        return false;
    }
    address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address.sin_port = htons(std::uint16_t(port));
    freeaddrinfo(found);
    return true;
}

std::string where(const std::string& host, int port)
{
    return host + ":" + std::to_string(port);
}

// Waits for `events` on fd; Ok, TimedOut, or Failed with the reason. Interrupted by a signal
// counts as a time-out so that the caller can look at its stop flag.
LinkStatus waitFor(int fd, short events, int timeoutMs, std::string& error)
{
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, timeoutMs);
    if (rc > 0)
        return LinkStatus::Ok;
    if (rc == 0 || errno == EINTR)
        return LinkStatus::TimedOut;
    error = std::string("poll: ") + std::strerror(errno);
    return LinkStatus::Failed;
}

}  // namespace

TcpLink::~TcpLink()
{
    if (fd_ >= 0)
        close(fd_);
}

LinkStatus TcpLink::connect(const std::string& host, int port, int timeoutMs, std::string& error)
{
    sockaddr_in address{};
    if (!resolve(host, port, address, error))
        return LinkStatus::Failed;
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return LinkStatus::Failed;
    }
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS) {
        if (waitFor(fd_, POLLOUT, timeoutMs, error) == LinkStatus::TimedOut) {
            error = "no connection to " + where(host, port) + " within " +
                    std::to_string(timeoutMs) + " ms";
            return LinkStatus::TimedOut;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &length);
        errno = soError;
        rc = soError == 0 ? 0 : -1;
    }
    if (rc != 0) {
        const bool refused = errno == ECONNREFUSED;
        error = refused ? "connection to " + where(host, port) + " refused"
                        : "cannot connect to " + where(host, port) + ": " + std::strerror(errno);
        return refused ? LinkStatus::Refused : LinkStatus::Failed;
    }
    // Back to blocking for the sends; receives wait with poll.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return LinkStatus::Ok;
}

LinkStatus TcpLink::send(std::span<const std::uint8_t> message, std::string& error)
{
    const ssize_t sent = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent == ssize_t(message.size()))
        return LinkStatus::Ok;
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
        error = "the bridge closed the connection";
        return LinkStatus::Closed;
    }
    error = sent < 0 ? std::string("send: ") + std::strerror(errno)
                     : "send: only " + std::to_string(sent) + " of " +
                           std::to_string(message.size()) + " bytes left in one call";
    return LinkStatus::Failed;
}

LinkStatus TcpLink::receiveByte(std::uint8_t& byte, int timeoutMs, std::string& error)
{
    const LinkStatus ready = waitFor(fd_, POLLIN, timeoutMs, error);
    if (ready != LinkStatus::Ok)
        return ready;
    const ssize_t got = recv(fd_, &byte, 1, 0);
    if (got == 1)
        return LinkStatus::Ok;
    if (got == 0 || errno == ECONNRESET) {
        error = "the bridge closed the connection";
        return LinkStatus::Closed;
    }
    error = std::string("recv: ") + std::strerror(errno);
    return LinkStatus::Failed;
}

UdpLink::~UdpLink()
{
    if (fd_ >= 0)
        close(fd_);
}

LinkStatus UdpLink::open(const std::string& host, int port, int ackPort, std::string& error)
{
    sockaddr_in address{};
    if (!resolve(host, port, address, error))
        return LinkStatus::Failed;
    target_.assign(reinterpret_cast<const std::uint8_t*>(&address),
                   reinterpret_cast<const std::uint8_t*>(&address) + sizeof address);
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return LinkStatus::Failed;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(std::uint16_t(ackPort));
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot receive acknowledgements on UDP port " + std::to_string(ackPort) + ": " +
                std::strerror(errno);
        return LinkStatus::Refused;
    }
    return LinkStatus::Ok;
}

LinkStatus UdpLink::send(std::span<const std::uint8_t> datagram, std::string& error)
{
    const ssize_t sent = sendto(fd_, datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(target_.data()),
                                socklen_t(target_.size()));
    if (sent == ssize_t(datagram.size()))
        return LinkStatus::Ok;
    error = std::string("sendto: ") + (sent < 0 ? std::strerror(errno) : "datagram cut short");
    return LinkStatus::Failed;
}

LinkStatus UdpLink::receive(std::vector<std::uint8_t>& datagram, int timeoutMs, std::string& error)
{
    const LinkStatus ready = waitFor(fd_, POLLIN, timeoutMs, error);
    if (ready != LinkStatus::Ok)
        return ready;
    datagram.resize(65536);
    const ssize_t got = recv(fd_, datagram.data(), datagram.size(), 0);
    if (got < 0) {
        // A refused port reported back by ICMP ends up here; the datagram counts as lost.
        datagram.clear();
        if (errno == ECONNREFUSED)
            return LinkStatus::TimedOut;
        error = std::string("recv: ") + std::strerror(errno);
        return LinkStatus::Failed;
    }
    datagram.resize(std::size_t(got));
    return LinkStatus::Ok;
}

}  // namespace sender
