// A fresh main window for each test, destroyed (with its shutdown sequence) afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/mainUnit.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { form = std::make_unique<TmainForm>(); }
    void TearDown() override { form.reset(); }

    // Dispatches events until `done` holds or the time runs out.
    static bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ui::Application::instance().processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static void pumpFor(std::chrono::milliseconds span)
    {
        pumpUntil([] { return false; }, span);
    }

    std::unique_ptr<TmainForm> form;
};
