// Main and backup show players: the backup's frames are taken only while the main has given no
// valid frame for the failover time; the main's next valid frame takes over again at once. Each
// switch is one line for the log and standard error. The backup takes over at its first frame
// once the failover time has passed, or, asked at each tick, as the time passes when it has sent a
// frame since the main's last one: then its newest frame shows at once. Pure: the caller hands in
// the time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "netdmx/ipv4.h"

// Owned by whoever stores the frames; callers on several threads share it under one lock.
class Failover {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int MinimumMs = 100;
    static constexpr int MaximumMs = 60000;
    static constexpr int DefaultMs = 1000;

    struct Decision {
        bool take = false;                // the frame becomes the pending input
        std::optional<std::string> line;  // a switch: "backup show player … takes over", "main show player … is back"
    };

    // From `start` on; until the main's first frame, it counts as silent since `start`.
    Failover(netdmx::Ipv4 main, std::optional<netdmx::Ipv4> backup, Clock::duration failover, Clock::time_point start);

    // A valid frame (its checksum holds; over UDP, fresh) from `sender` at `now`. Frames of any
    // other sender than the main and the backup are not taken.
    Decision validFrame(netdmx::Ipv4 sender, Clock::time_point now);

    // Asked without a frame, at `now`: once the main has been silent for the failover time, a
    // backup that has given a valid frame since the main's last one takes over, and its newest
    // frame is to be taken (`take`).
    Decision silence(Clock::time_point now);

    // Whether the backup's frames are the ones taken now (since its takeover, until the main is back).
    bool backupServes() const { return backupServes_; }

private:
    Decision takeOver();

    const netdmx::Ipv4 main_;
    const std::optional<netdmx::Ipv4> backup_;
    const Clock::duration failover_;
    Clock::time_point mainAt_;  // the main's last valid frame, or the start
    std::optional<Clock::time_point> backupAt_;  // the backup's last valid frame
    bool backupServes_ = false;
};
