// The D2XX backend looks for ftd2xx.dll once, at its first use, not at every call (the window
// lists 50 times a second while no interface is attached).
#include "platform/ftdi/ftdiDriver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "ftd2xxStandIn/standInControl.h"

namespace {

TEST(D2xxLookedForOnce, ALibraryThatAppearsLaterIsNotTaken)
{
    std::uint32_t count = 77;
    ASSERT_EQ(ftdi::systemDriver().countDevices(count), ftdi::Ok);
    ASSERT_EQ(count, 0u);

    // Now a stand-in with a device is loaded into the process under the library's name: a
    // backend that looked again would find it.
    HMODULE dll = LoadLibraryA(STAND_IN_DLL);
    ASSERT_NE(dll, nullptr);
    ASSERT_EQ(GetModuleHandleA("ftd2xx.dll"), dll);
    auto attach = reinterpret_cast<decltype(&standIn_attach)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "standIn_attach")));
    ASSERT_NE(attach, nullptr);
    attach("FT4NR2KA");

    EXPECT_EQ(ftdi::systemDriver().countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);
    ftdi::Handle handle = 0;
    EXPECT_EQ(ftdi::systemDriver().open(0, handle), ftdi::DeviceNotFound);
}

}  // namespace
