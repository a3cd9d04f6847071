#include "stamp.h"

#include <algorithm>

#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

namespace sender {

std::int64_t nextStamp(std::int64_t clockStamp, std::int64_t previous)
{
    return std::max(clockStamp, previous + 1);
}

std::int64_t localStampNow()
{
    return StampBaseline(sys::localNow());
}

}  // namespace sender
