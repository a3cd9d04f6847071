// UDP stamps: whole milliseconds of local time since 1899-12-30 00:00.
#pragma once

#include <cstdint>

#include "platform/sys/localTime.h"

namespace sender {

// The stamp of a local date and time, e.g. 2024-01-01 00:00:00.000 -> 3913228800000.
std::int64_t stampOf(const sys::LocalDateTime& t);

// The stamp to send next: the clock's stamp, or one above the previous one when the clock has
// not moved on (several frames in one millisecond, or the clock stepped back), because the
// program drops any stamp that is not above the last one it accepted.
std::int64_t nextStamp(std::int64_t clockStamp, std::int64_t previous);

// stampOf(sys::localNow()).
std::int64_t localStampNow();

}  // namespace sender
