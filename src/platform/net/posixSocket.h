// Helpers shared by the POSIX socket backends of this folder; not part of any interface.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/socketCalls.h"  // after the system headers
#include "platform/net/socketTiming.h"

namespace net::posix {

// The reason shown when a listening socket cannot be bound or listen.
inline std::string bindErrorText(int error)
{
    if (error == EADDRINUSE)
        return "Could not bind socket. Address and port are already in use.";
    return std::strerror(error);
}

inline int boundPort(int fd)
{
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

// An eventfd that a stopping thread signals so that a poll() on it returns.
class WakeEvent {
public:
    WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeEvent()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void signal() const
    {
        const eventfd_t one = 1;
        [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
    }

private:
    int fd_;
};

// Waits until the socket is ready for `events`, `wakeFd` (-1: none) is signalled, or `timeoutMs`
// passes (negative: no limit of the caller's), but never longer than SocketRetryMs; the caller then
// tries its call again. False only when `wakeFd` was signalled; a time-out or an interrupted or
// failed poll is true.
inline bool waitForSocket(int fd, short events, int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs < 0 ? SocketRetryMs : std::min(timeoutMs, SocketRetryMs));
    return ready <= 0 || fds[1].revents == 0;
}

}  // namespace net::posix
