// When one universe goes out on the network: a change at once, but never sooner than DMX512's own
// pace after the last change; again three times after a change (a lost datagram is made good
// soon); otherwise as a keep-alive, so that receivers do not take the source for gone. A repeat
// or keep-alive never holds a change back: the pace is between changes, and a change that comes
// before a repeat takes its place. Whatever goes out, at most 44 packets of the universe go in
// any second. Shared by sACN and Art-Net. sACN's per-channel priorities (start code 0xDD) go as a
// companion stream of the universe on times of their own, as data that does not change: with the
// first levels, three repeats, then about once a second, within 44 a second of their own. Pure:
// the caller hands in the times.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "netdmx/levels.h"

namespace netdmx {

// The network output's periodic pass (Art-Net's polls, answers and reads, interface looks).
constexpr std::chrono::milliseconds PassPeriod{23};

// The times of a stream's last packets: at most MaxPerSecond in any second.
class RateWindow {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxPerSecond = 44;

    // The first moment from which one more packet keeps to the rate: time_point::min() while
    // fewer than MaxPerSecond went in the last second.
    Clock::time_point freeAt() const;
    void sent(Clock::time_point at);

private:
    std::array<Clock::time_point, MaxPerSecond> sent_{};  // a ring, the oldest at next_ once full
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

// The state of one universe. Owned by the thread that sends it.
class SendSchedule {
public:
    using Clock = std::chrono::steady_clock;
    // At most one change a universe every 1/44 s, DMX512's fastest refresh: changed levels that
    // come sooner after the last change wait for it, and then go out with the newest levels.
    static constexpr Clock::duration MinInterval = std::chrono::nanoseconds(22'727'273);
    // The repeats after a change, each two paces after the packet before it: a show player that
    // sends at least 22 frames a second changes the levels before a repeat is due, so that its
    // frames go out as they come and the repeats spend none of the 44 a second.
    static constexpr int Repeats = 3;
    static constexpr Clock::duration RepeatInterval = 2 * MinInterval;
    static constexpr Clock::duration KeepAlive = std::chrono::milliseconds(900);

    SendSchedule() = default;
    // `companion`: the universe has a companion stream (sACN's per-channel priorities).
    explicit SendSchedule(bool companion) : companion_(companion) {}

    // True when the levels go out at `now`; records that they do. The first call always sends,
    // and counts as a change.
    bool due(const Levels& levels, Clock::time_point now);
    // True when the companion goes out at `now`, once the levels have gone; records that it
    // does. Always false without a companion.
    bool companionDue(Clock::time_point now);
    // When the universe is next due if its levels stay those of the last call to due():
    // time_point::min() before the first packet.
    Clock::time_point next() const;
    // The first moment that changed levels may go out: time_point::min() before the first packet.
    Clock::time_point changesFrom() const;

private:
    // A stream of packets with the same content: when it last went, the repeats it owes, and
    // the packets of the last second.
    struct Stream {
        std::optional<Clock::time_point> lastSent;
        int repeatsLeft = 0;
        RateWindow window;
        // When it is due again without a change: time_point::min() before its first packet.
        Clock::time_point nextDue() const;
        void sent(Clock::time_point at, bool changed);
    };

    bool companion_ = false;
    Stream levels_;
    Stream companionStream_;
    std::optional<Clock::time_point> lastChange_;
    Levels lastLevels_{};
    bool changeWaiting_ = false;  // the last call had other levels than the last packet, too soon
};

}  // namespace netdmx
