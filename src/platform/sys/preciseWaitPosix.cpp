#include "platform/sys/preciseWait.h"

#include <thread>

namespace sys {

const std::chrono::microseconds SleepSlack{200};

void waitUntil(std::chrono::steady_clock::time_point when)
{
    // steady_clock is CLOCK_MONOTONIC here, so this sleep is one absolute clock_nanosleep.
    std::this_thread::sleep_until(when - SleepSlack);
    while (std::chrono::steady_clock::now() < when)
        ;
}

}  // namespace sys
