#include "intake/senderTimeLines.h"

#include <algorithm>
#include <limits>

#include "intake/udpStamp.h"

namespace {

// a - b, held at the ends of the range instead of wrapping: stamps may lie anywhere.
std::int64_t apart(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return a > b ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return difference;
}

bool near(std::int64_t a, std::int64_t b, std::int64_t tolerance)
{
    const std::int64_t difference = apart(a, b);
    return difference >= -tolerance && difference <= tolerance;
}

constexpr std::int64_t ms(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// "3600.0 s" of a distance either way.
std::string secondsText(std::int64_t ms)
{
    const std::uint64_t magnitude = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    return std::to_string(magnitude / 1000) + "." + std::to_string(magnitude % 1000 / 100) + " s";
}

}  // namespace

SenderTimeLines::SenderTimeLines(std::int64_t baseline, Clock::time_point start)
    : baseline_(baseline), start_(start)
{
}

StampVerdict SenderTimeLines::judge(netdmx::Ipv4 address, std::int64_t stamp, Clock::time_point now)
{
    const std::int64_t at = std::max<std::int64_t>(0, ms(now - start_));
    bool refusedFirst = false;
    Sender* found = find(address, at, refusedFirst);
    if (found == nullptr)
        return {false, std::nullopt, refusedFirst};
    Sender& sender = *found;
    sender.heardAt = at;
    // A stamp with its top bit set lies before any clock: never a line of its own.
    if (stamp < 0)
        return {};
    const std::int64_t offset = stamp - at;  // no overflow: stamp >= 0, at >= 0
    const auto onPending = [&] {
        return sender.pending && stamp > sender.pending->stamp && near(offset, sender.pending->offset, LineToleranceMs);
    };
    if (StampIsFresh(stamp, sender.last)) {
        // Newer than ever, or newer on the line taken since a step back. Newer than the last but
        // not than the highest, and above the line: a straggler or a repeat of the line left.
        if (stamp > sender.highest || apart(offset, apart(sender.last, sender.lastAt)) <= LineToleranceMs)
            return accept(sender, stamp, at);
    } else if (stamp >= sender.last - StepMs && !onPending()) {
        // Overtaken or repeated. (A new line already seen may climb into this range before it is
        // confirmed: a step back of little more than a second.)
        return {};
    }
    // Off the sender's line: the start, or the continuation, of a new one.
    if (!onPending()) {
        sender.pending = Pending{offset, at, stamp};
        return {};
    }
    if (at - sender.pending->since < ms(ConfirmAfter)) {
        sender.pending->stamp = stamp;
        return {};
    }
    // How far the new line lies behind where the old one would be now.
    const std::int64_t behind = apart(sender.last, apart(stamp, at - sender.lastAt));
    return accept(sender, stamp, at, TimeLineChange{!sender.taken, behind});
}

std::size_t SenderTimeLines::indexOf(netdmx::Ipv4 address) const
{
    const auto used = senders_.begin() + static_cast<std::ptrdiff_t>(count_);
    return static_cast<std::size_t>(
        std::find_if(senders_.begin(), used, [address](const Sender& s) { return s.address == address; }) -
        senders_.begin());
}

std::int64_t SenderTimeLines::LastStamp(netdmx::Ipv4 address) const
{
    const std::size_t index = indexOf(address);
    return index < count_ ? senders_[index].last : baseline_;
}

SenderTimeLines::Sender* SenderTimeLines::find(netdmx::Ipv4 address, std::int64_t at, bool& refusedFirst)
{
    if (const std::size_t index = indexOf(address); index < count_)
        return &senders_[index];
    Sender* slot = nullptr;
    if (count_ < MaxSenders) {
        slot = &senders_[count_++];
    } else {
        Sender& oldest = *std::min_element(senders_.begin(), senders_.end(),
                                           [](const Sender& a, const Sender& b) { return a.heardAt < b.heardAt; });
        if (at - oldest.heardAt >= ms(ForgetAfter))
            slot = &oldest;
    }
    if (slot == nullptr) {
        refusedFirst = !refusing_;
        refusing_ = true;
        return nullptr;
    }
    refusing_ = false;
    *slot = Sender{address, baseline_, 0, baseline_, at, false, std::nullopt};
    return slot;
}

StampVerdict SenderTimeLines::accept(Sender& sender, std::int64_t stamp, std::int64_t at,
                                     std::optional<TimeLineChange> change)
{
    sender.last = stamp;
    sender.lastAt = at;
    sender.highest = std::max(sender.highest, stamp);
    sender.taken = true;
    sender.pending.reset();
    return {true, change, false};
}

std::string TimeLineText(netdmx::Ipv4 sender, const TimeLineChange& change)
{
    const std::string who = "show player " + netdmx::Ipv4Text(sender);
    if (change.fromStart)
        return "UDP: " + who + " stamps its frames " + secondsText(change.behindMs)
               + " behind this PC's clock; they are taken on its own time line";
    return "UDP: the clock of " + who + (change.behindMs < 0 ? " stepped forward by " : " stepped back by ")
           + secondsText(change.behindMs) + "; its frames are taken on the new time line";
}
