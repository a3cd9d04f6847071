// Local wall-clock time, as the log timestamps and the UDP stamp baseline need it.
#pragma once

namespace sys {

struct LocalDateTime {
    int year = 0;
    int month = 0;        // 1..12
    int day = 0;          // 1..31
    int hour = 0;         // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999
};

// The current local date and time, to the millisecond. Safe to call from any thread.
LocalDateTime localNow();

}  // namespace sys
