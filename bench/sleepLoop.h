// A plain thread sleeping to a schedule of `period` on absolute deadlines, next to the program:
// how exactly this machine wakes a thread at all, and what that costs, the floor under the
// program's own periods and CPU. It may do a piece of work at every wake, as the program does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class SleepLoop {
public:
    using Clock = std::chrono::steady_clock;

    SleepLoop(Clock::time_point start, Clock::duration period, std::function<void()> atWake = {});
    ~SleepLoop();  // stop()
    SleepLoop(const SleepLoop&) = delete;
    SleepLoop& operator=(const SleepLoop&) = delete;

    // Ends the loop; |period - `period`| in ms of every period it slept.
    std::vector<double> stop();
    // The loop thread's share of a core from start to stop, in %, once stopped.
    double cpuPercent() const { return cpuPercent_; }

private:
    std::atomic<bool> stop_{false};
    std::vector<double> deviations_;  // the loop's thread's until it has ended
    double cpuPercent_ = 0;           // likewise
    std::thread thread_;
};
