// Which UDP frames are fresh, kept per sender: each show player's stamps are compared with its own
// earlier ones, never with another's. A stamp must be strictly newer than the sender's last one
// accepted (the first ones newer than this PC's clock at the start). A sender whose stamps lie
// more than a second behind that, because its clock is behind this PC's or has stepped back, is
// taken on its new time line once datagrams on that line have kept coming for ConfirmAfter with
// none on the old one; datagrams overtaken on the network, and repeats, stay stale. Pure: the
// caller hands in the time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "netdmx/ipv4.h"

// A sender taken on a new time line, to be said in the log once.
struct TimeLineChange {
    bool fromStart;         // nothing of the sender had been taken yet: it is behind this PC's clock
    // How far the new line lies behind the old one (this PC's clock at the start); below 0 for a
    // step forward that stops short of the highest stamp taken.
    std::int64_t behindMs;
};

struct StampVerdict {
    bool fresh = false;  // acknowledge and store the frame; the sender's last stamp has moved
    std::optional<TimeLineChange> timeLine;  // set on the datagram that takes a new time line
    bool tableFull = false;  // the first datagram refused since the table last had room
};

// Owned by the UDP receiver's thread.
class SenderTimeLines {
public:
    using Clock = std::chrono::steady_clock;
    // Show players on one network; far more than any show has.
    static constexpr std::size_t MaxSenders = 64;
    // A full table lets go of the sender heard longest ago once it has been silent this long.
    static constexpr Clock::duration ForgetAfter = std::chrono::seconds(10);
    // Behind the last stamp by more than this: off the sender's line, not overtaken.
    static constexpr std::int64_t StepMs = 1000;
    // How long a new line must hold before it is taken: short enough that a sender sending at
    // least twice a second is served within a second of its step, long enough that a few
    // datagrams held up or repeated by the network are not taken for one.
    static constexpr Clock::duration ConfirmAfter = std::chrono::milliseconds(500);
    // Datagrams whose stamps run this close to the bridge's clock are on one line: well above the
    // jitter of a network and of a sender's pace, well below the step that makes a new line.
    static constexpr std::int64_t LineToleranceMs = 250;

    // `baseline`: this PC's clock at `start` as a stamp; every sender's first stamp must be above it.
    SenderTimeLines(std::int64_t baseline, Clock::time_point start);

    // A datagram with `stamp` from `sender` at `now`. Fresh ones move the sender's last stamp.
    StampVerdict judge(netdmx::Ipv4 sender, std::int64_t stamp, Clock::time_point now);
    // The stamp of the sender's last datagram accepted; the baseline while none was.
    std::int64_t LastStamp(netdmx::Ipv4 sender) const;
    std::int64_t Baseline() const { return baseline_; }

private:
    struct Pending {
        std::int64_t offset;  // stamp less the bridge's milliseconds, on the new line
        std::int64_t since;   // the bridge's milliseconds at its first datagram
        std::int64_t stamp;   // its latest stamp
    };
    struct Sender {
        netdmx::Ipv4 address = 0;
        std::int64_t last = 0;      // the last stamp accepted, or the baseline
        std::int64_t lastAt = 0;    // the bridge's milliseconds when it was accepted
        std::int64_t highest = 0;   // the highest stamp ever accepted, or the baseline
        std::int64_t heardAt = 0;   // the bridge's milliseconds at its latest datagram
        bool taken = false;         // a frame of it has been accepted
        std::optional<Pending> pending;
    };

    std::size_t indexOf(netdmx::Ipv4 address) const;  // count_ for a sender not known
    Sender* find(netdmx::Ipv4 address, std::int64_t at, bool& refusedFirst);
    static StampVerdict accept(Sender& sender, std::int64_t stamp, std::int64_t at,
                               std::optional<TimeLineChange> change = std::nullopt);

    std::int64_t baseline_;
    Clock::time_point start_;
    std::array<Sender, MaxSenders> senders_{};
    std::size_t count_ = 0;
    bool refusing_ = false;  // told that the table is full
};

// The log line of a change: "UDP: the clock of show player 198.18.7.2 stepped back by 3600.0 s; …"
// ("stepped forward by" for a step forward that makes a new line).
std::string TimeLineText(netdmx::Ipv4 sender, const TimeLineChange& change);
