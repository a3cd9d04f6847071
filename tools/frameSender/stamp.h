// UDP stamps as the show player sends them: local time in whole milliseconds since
// 1899-12-30 00:00, always rising.
#pragma once

#include <cstdint>

namespace sender {

// The stamp to send next: the clock's stamp, or one above the previous one when the clock has
// not moved on (several frames in one millisecond, or the clock stepped back), because the
// program drops any stamp that is not above the last one it accepted.
std::int64_t nextStamp(std::int64_t clockStamp, std::int64_t previous);

// The local clock's stamp now, on the program's own scale (StampBaseline).
std::int64_t localStampNow();

}  // namespace sender
