// When one universe goes out on the network: as soon as its levels change, but never sooner than
// DMX512's own pace allows after its last packet; again three times after a change (a lost
// datagram is made good soon); and otherwise as a keep-alive, so that receivers do not take the
// source for gone. Shared by sACN and Art-Net. Pure: the caller hands in the times.
#pragma once

#include <chrono>
#include <optional>

#include "netdmx/levels.h"

namespace netdmx {

// The network output's periodic pass (Art-Net's polls, answers and reads, interface looks).
constexpr std::chrono::milliseconds PassPeriod{23};

// The state of one universe. Owned by the thread that sends it.
class SendSchedule {
public:
    using Clock = std::chrono::steady_clock;
    // At most one packet a universe every 1/44 s, DMX512's fastest refresh: changed levels that
    // come sooner wait for it, and then go out with the newest levels.
    static constexpr Clock::duration MinInterval = std::chrono::nanoseconds(22'727'273);
    // The repeats after a change, each two paces after the packet before it. A repeat holds back
    // the next change for a pace; at two paces, the frames of a show player that sends at least
    // 22 a second each change the levels before a repeat is due, and go out as they come.
    static constexpr int Repeats = 3;
    static constexpr Clock::duration RepeatInterval = 2 * MinInterval;
    static constexpr Clock::duration KeepAlive = std::chrono::milliseconds(900);

    // True when the universe goes out at `now` with `levels`; records that it does. The first
    // call always sends, and counts as a change.
    bool due(const Levels& levels, Clock::time_point now);
    // When the universe is next due if its levels stay those of the last call to due():
    // time_point::min() before the first packet.
    Clock::time_point next() const;
    // The first moment that changed levels may go out: time_point::min() before the first packet.
    Clock::time_point changesFrom() const;

private:
    std::optional<Clock::time_point> lastSent_;
    Levels lastLevels_{};
    int repeatsLeft_ = 0;
    bool changeWaiting_ = false;  // the last call had other levels than the last packet, too soon
};

}  // namespace netdmx
