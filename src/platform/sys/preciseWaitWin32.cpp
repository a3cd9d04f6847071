#include "platform/sys/preciseWait.h"

#include <windows.h>

#include <thread>

namespace sys {

const std::chrono::microseconds SleepSlack{2000};

void waitUntil(std::chrono::steady_clock::time_point when)
{
    // A 1 ms system timer for the whole process, as the window asks for it too; asked once.
    static const bool fineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineTimer;
    std::this_thread::sleep_until(when - SleepSlack);
    while (std::chrono::steady_clock::now() < when)
        YieldProcessor();
}

}  // namespace sys
