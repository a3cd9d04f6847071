#include "sleepLoop.h"

#include <cmath>

#include "processUsage.h"

SleepLoop::SleepLoop(Clock::time_point start, Clock::duration period, std::function<void()> atWake)
    : thread_([this, start, period, atWake = std::move(atWake)] {
          const double periodMs = std::chrono::duration<double, std::milli>(period).count();
          std::this_thread::sleep_until(start);
          const double cpuBefore = currentThreadCpuSeconds();
          auto previous = Clock::now();
          for (auto next = start + period; !stop_; next += period) {
              std::this_thread::sleep_until(next);
              const auto now = Clock::now();
              if (atWake)
                  atWake();
              deviations_.push_back(std::fabs(std::chrono::duration<double, std::milli>(now - previous).count() - periodMs));
              previous = now;
          }
          const double wall = std::chrono::duration<double>(Clock::now() - start).count();
          cpuPercent_ = wall > 0 ? (currentThreadCpuSeconds() - cpuBefore) / wall * 100 : 0;
      })
{
}

SleepLoop::~SleepLoop()
{
    stop();
}

std::vector<double> SleepLoop::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    return deviations_;
}
