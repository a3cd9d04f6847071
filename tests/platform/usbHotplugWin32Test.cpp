// The USB watch on Windows: its hidden window takes the device notifications of an arrival and a
// removal, as Windows sends them, and no other word of a change.
#include "platform/hotplug/usbHotplug.h"

#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(UsbWatch, TellsOfAnArrivalAndARemoval)
{
    std::atomic<int> changes{0};
    hotplug::UsbWatch watch([&] { ++changes; });
    ASSERT_TRUE(watch.watching());
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"LumetoUsbHotplugWatch", nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(changes, 1);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    EXPECT_EQ(changes, 1);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    EXPECT_EQ(changes, 2);
}

}  // namespace
