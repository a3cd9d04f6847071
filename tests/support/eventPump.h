// Lets a test on the GUI thread wait while the window's timers and hand-overs run.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/ui.h"

// Dispatches events until `done` holds; false once `limit` has passed without it.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ui::Application::instance().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Dispatches events for `span`.
inline void pumpFor(std::chrono::milliseconds span)
{
    pumpUntil([] { return false; }, span);
}
