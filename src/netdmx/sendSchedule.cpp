#include "netdmx/sendSchedule.h"

namespace netdmx {

bool SendSchedule::due(const Levels& levels, Clock::time_point now)
{
    if (!lastSent_ || levels != lastLevels_) {
        lastLevels_ = levels;
        repeatsLeft_ = Repeats;
    } else if (repeatsLeft_ > 0) {
        --repeatsLeft_;
    } else if (now - *lastSent_ < KeepAlive) {
        return false;
    }
    lastSent_ = now;
    return true;
}

}  // namespace netdmx
