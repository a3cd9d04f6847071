// The times that the socket backends of this folder keep to; not part of any interface.
#pragma once

#include <chrono>

namespace net {

// A wake-up from the system can be lost (Wine, for one, signals a pending connection again only
// after an accept that succeeded), and a lost one must not leave a thread waiting for good: every
// wait on a socket ends after this long at the most, and the call it waited for is tried again.
constexpr int SocketRetryMs = 250;

// A TCP peer that vanishes without closing (power lost, cable pulled) would hold its connection
// slot for good: after this long without traffic the system probes the peer every
// KeepAliveIntervalS seconds, and ends the connection when KeepAliveProbes go unanswered (Windows
// sends 10). A peer that is there answers the probes by itself, so idle connections stay open.
constexpr int KeepAliveIdleS = 5;
constexpr int KeepAliveIntervalS = 1;
constexpr int KeepAliveProbes = 3;

// Whole milliseconds from now until `until` (rounded up), at least 0: what is left of a caller's
// time limit.
inline int leftMs(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace net
