#include "netdmx/sendSchedule.h"

#include <algorithm>

namespace netdmx {

RateWindow::Clock::time_point RateWindow::freeAt() const
{
    if (count_ < MaxPerSecond)
        return Clock::time_point::min();
    return sent_[next_] + std::chrono::seconds(1);
}

void RateWindow::sent(Clock::time_point at)
{
    sent_[next_] = at;
    next_ = (next_ + 1) % MaxPerSecond;
    count_ = std::min(count_ + 1, MaxPerSecond);
}

SendSchedule::Clock::time_point SendSchedule::Stream::nextDue() const
{
    if (!lastSent)
        return Clock::time_point::min();
    return std::max(*lastSent + (repeatsLeft > 0 ? RepeatInterval : KeepAlive), window.freeAt());
}

void SendSchedule::Stream::sent(Clock::time_point at, bool changed)
{
    if (changed)
        repeatsLeft = Repeats;
    else if (repeatsLeft > 0)
        --repeatsLeft;
    lastSent = at;
    window.sent(at);
}

bool SendSchedule::due(const Levels& levels, Clock::time_point now)
{
    const bool changed = !levels_.lastSent || levels != lastLevels_;
    const Clock::time_point from = changed ? changesFrom() : levels_.nextDue();
    changeWaiting_ = changed && now < from;
    if (now < from)
        return false;
    if (changed) {
        lastLevels_ = levels;
        lastChange_ = now;
    }
    levels_.sent(now, changed);
    return true;
}

bool SendSchedule::companionDue(Clock::time_point now)
{
    if (!companion_ || !levels_.lastSent || now < companionStream_.nextDue())
        return false;
    // Its content never changes while the stream runs: its first packet counts as its change.
    companionStream_.sent(now, !companionStream_.lastSent);
    return true;
}

SendSchedule::Clock::time_point SendSchedule::next() const
{
    if (!levels_.lastSent)
        return Clock::time_point::min();
    const Clock::time_point levels = changeWaiting_ ? changesFrom() : levels_.nextDue();
    return companion_ ? std::min(levels, companionStream_.nextDue()) : levels;
}

SendSchedule::Clock::time_point SendSchedule::changesFrom() const
{
    if (!lastChange_)
        return Clock::time_point::min();
    return std::max(*lastChange_ + MinInterval, levels_.window.freeAt());
}

}  // namespace netdmx
