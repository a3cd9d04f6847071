#include "output/widgetLevels.h"

#include <algorithm>

namespace widget {

bool LevelsDue::due(std::span<const std::uint8_t, 512> levels, Clock::time_point now) const
{
    return forced_ || now >= next() || !std::equal(levels.begin(), levels.end(), sent_.begin());
}

LevelsDue::Clock::time_point LevelsDue::next() const
{
    if (forced_)
        return Clock::time_point::min();
    const Clock::time_point keepAlive = lastSent_ + KeepAlive;
    return failing_ ? std::min(keepAlive, failedAt_ + RetryAfterFailure) : keepAlive;
}

void LevelsDue::sent(std::span<const std::uint8_t, 512> levels, Clock::time_point now)
{
    std::copy(levels.begin(), levels.end(), sent_.begin());
    lastSent_ = now;
    forced_ = false;
    failing_ = false;
}

void LevelsDue::failed(Clock::time_point now)
{
    // The levels that were meant to go out differ from those that did: the next change is due
    // at once, and the same levels again within RetryAfterFailure.
    failing_ = true;
    failedAt_ = now;
}

void LevelsDue::force()
{
    forced_ = true;
}

}  // namespace widget
