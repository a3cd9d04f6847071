#include "netdmx/sendSchedule.h"

namespace netdmx {

bool SendSchedule::due(const Levels& levels, Clock::time_point now)
{
    const bool changed = !lastSent_ || levels != lastLevels_;
    const Clock::duration since = lastSent_ ? now - *lastSent_ : Clock::duration::max();
    const Clock::duration wait = changed ? MinInterval : repeatsLeft_ > 0 ? RepeatInterval : KeepAlive;
    changeWaiting_ = changed && since < wait;
    if (since < wait)
        return false;
    if (changed) {
        lastLevels_ = levels;
        repeatsLeft_ = Repeats;
    } else if (repeatsLeft_ > 0) {
        --repeatsLeft_;
    }
    lastSent_ = now;
    return true;
}

SendSchedule::Clock::time_point SendSchedule::next() const
{
    if (!lastSent_)
        return Clock::time_point::min();
    if (changeWaiting_)
        return *lastSent_ + MinInterval;
    return *lastSent_ + (repeatsLeft_ > 0 ? RepeatInterval : KeepAlive);
}

SendSchedule::Clock::time_point SendSchedule::changesFrom() const
{
    return lastSent_ ? *lastSent_ + MinInterval : Clock::time_point::min();
}

}  // namespace netdmx
