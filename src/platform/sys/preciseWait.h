// Waits to a few microseconds, for the short gaps of raw DMX512 (break, mark-after-break) and the
// start of its frames, without spinning for more than the last stretch of a wait.
//
// Where the systems differ: a Linux sleep wakes within a few tens of microseconds of its time;
// a Windows sleep wakes on the system's timer tick, 1 ms once asked for (this layer asks, as the
// window does), and often a tick late. So the stretch spun at the end (SleepSlack) is 200 µs on
// Linux and 2 ms on Windows.
#pragma once

#include <chrono>

namespace sys {

extern const std::chrono::microseconds SleepSlack;

// Returns at `when` or within a few microseconds after it; sleeps while it is far.
void waitUntil(std::chrono::steady_clock::time_point when);

}  // namespace sys
