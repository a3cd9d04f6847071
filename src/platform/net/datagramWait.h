// The wait of a thread that reads datagram sockets and keeps deadlines of its own (the network
// outputs' thread): until a datagram has arrived at one of its sockets, another thread wakes it,
// or its next deadline has come, in one call of the system's (poll() on POSIX, WSAPoll() on
// Windows), so that an idle thread never wakes just to look.
//
// The wake is a datagram to a socket of the wait's own on 127.0.0.1, which the system's wait
// watches beside the others: the same on both systems, as Windows has neither eventfd nor
// socketpair and its WSAPoll() waits on sockets alone. A wake that comes while the thread is
// busy stays in that socket, so that the next wait returns at once: none is lost.
#pragma once

#include <chrono>
#include <span>

#include "platform/net/datagram.h"

namespace net {

class DatagramWait {
public:
    using Clock = std::chrono::steady_clock;
    // Where the wake socket cannot be opened (no loopback interface, no sockets left), no wait
    // lasts longer than this, so that what another thread hands over is seen this late at most.
    static constexpr Clock::duration WithoutWake = std::chrono::milliseconds(5);

    enum class Woken {
        Arrived,   // a datagram waits at one of the sockets
        Woken,     // wake() was called since the last wait
        Deadline,  // the deadline has come
    };

    DatagramWait();  // opens the wake socket
    DatagramWait(const DatagramWait&) = delete;
    DatagramWait& operator=(const DatagramWait&) = delete;

    // Waits until a datagram waits at one of `sockets` (closed ones are left out), wake() is or
    // was called since the last call, or `deadline` comes; returns at once for a datagram
    // already there or a deadline past. Reads nothing of `sockets`. The waiting thread.
    Woken until(std::span<DatagramSocket* const> sockets, Clock::time_point deadline);
    // Ends the waiting thread's wait, or its next one. Any thread; never waits.
    void wake();

private:
    struct Ready {
        bool socket = false;  // one of the sockets has a datagram
        bool wake = false;    // the wake socket has one
    };
    // The backend's (datagramPosix.cpp, datagramWin32.cpp, which know the sockets' handles):
    // until a datagram waits at one of `sockets` or at `wake`, or `deadline` comes.
    static Ready waitForAny(std::span<DatagramSocket* const> sockets, const DatagramSocket& wake,
                            Clock::time_point deadline);

    DatagramSocket wake_;
    int wakePort_ = 0;
};

}  // namespace net
