// Waiting for something another process does.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Looks at `condition` every 2 ms until it holds (true) or `timeout` has passed (false).
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
