// When one universe goes out on the network: at once when its levels change, again in the three
// passes after a change (a lost datagram is made good quickly), and otherwise as a keep-alive so
// that receivers do not take the source for gone. Shared by sACN and Art-Net.
#pragma once

#include <chrono>
#include <optional>

#include "netdmx/levels.h"

namespace netdmx {

// The network output's pass: every universe is asked whether it is due once a pass. 23 ms keeps a
// changing universe within DMX512's own refresh (at most 44 packets a second).
constexpr std::chrono::milliseconds PassPeriod{23};

// The state of one universe. Owned by the thread that sends it.
class SendSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int Repeats = 3;
    static constexpr std::chrono::milliseconds KeepAlive{900};

    // True when the universe goes out in the pass at `now` with `levels`; records that it does.
    // The first pass always sends, and counts as a change.
    bool due(const Levels& levels, Clock::time_point now);

private:
    std::optional<Clock::time_point> lastSent_;
    Levels lastLevels_{};
    int repeatsLeft_ = 0;
};

}  // namespace netdmx
