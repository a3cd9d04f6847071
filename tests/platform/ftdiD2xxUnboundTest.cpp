// The D2XX backend where no usable ftd2xx.dll is found (none beside this executable, or one that
// lacks a function): it answers as if no device were attached, and the program runs without one.
#include "platform/ftdi/ftdiDriver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "ftd2xxStandIn/standInControl.h"

namespace {

// Attaches a device to a stand-in that is here but lacks a function; nothing when there is none.
void attachWherePossible()
{
    HMODULE dll = LoadLibraryA("ftd2xx.dll");
    if (dll == nullptr)
        return;
    auto attach = reinterpret_cast<decltype(&standIn_attach)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "standIn_attach")));
    ASSERT_NE(attach, nullptr);
    attach("FT4NR2KA");
}

TEST(D2xxUnbound, AnswersAsIfNoDeviceWereAttached)
{
    attachWherePossible();
    ftdi::Driver& d2xx = ftdi::systemDriver();
    for (int tick = 0; tick < 3; ++tick) {
        std::uint32_t count = 77;
        EXPECT_EQ(d2xx.countDevices(count), ftdi::Ok);
        EXPECT_EQ(count, 0u);
        char serial[50] = "before";
        EXPECT_EQ(d2xx.serialNumber(0, serial, sizeof serial), ftdi::DeviceNotFound);
        EXPECT_STREQ(serial, "before");
        ftdi::Handle handle = 0;
        EXPECT_EQ(d2xx.open(0, handle), ftdi::DeviceNotFound);
        EXPECT_EQ(handle, 0u);
    }
    // No handle was given out, so every call on one is refused without reaching a library.
    const ftdi::Handle none = 0;
    std::uint32_t value = 0;
    const std::uint8_t byte = 0;
    EXPECT_EQ(d2xx.reset(none), ftdi::InvalidHandle);
    EXPECT_EQ(d2xx.setTimeouts(none, 500, 500), ftdi::InvalidHandle);
    EXPECT_EQ(d2xx.queueStatus(none, value), ftdi::InvalidHandle);
    EXPECT_EQ(d2xx.write(none, &byte, 1, value), ftdi::InvalidHandle);
    EXPECT_EQ(d2xx.close(none), ftdi::InvalidHandle);
}

}  // namespace
