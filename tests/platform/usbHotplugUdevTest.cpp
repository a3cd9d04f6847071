// The USB watch on Linux: libudev's monitor hears the uevents of an emulated FT232R plugged in and
// pulled out (umockdev test bed), and nothing of a device that only changes.
#include "platform/hotplug/usbHotplug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ft232rEmulator.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::atomic<int>& count, int atLeast)
{
    for (const auto end = std::chrono::steady_clock::now() + 2s; count < atLeast; std::this_thread::sleep_for(1ms))
        if (std::chrono::steady_clock::now() > end)
            return false;
    return true;
}

TEST(UsbWatch, TellsOfAPlugAndAnUnplug)
{
    Ft232rTestbed testbed;
    ASSERT_TRUE(Ft232rTestbed::active()) << "run with umockdev's preload library (umockdev-wrapper), as ctest does";
    std::atomic<int> changes{0};
    hotplug::UsbWatch watch([&] { ++changes; });
    ASSERT_TRUE(watch.watching());
    const int device = testbed.plug("FT4NR2KA");
    EXPECT_TRUE(waitFor(changes, 1)) << "no word of the plug";
    testbed.unplug(device);
    EXPECT_TRUE(waitFor(changes, 2)) << "no word of the unplug";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(changes, 2);
}

}  // namespace
