// The simulated driver behaves like the real ones in the ways the device cycle depends on.
#include "platform/ftdi/ftdiSimulated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Call = ftdi::SimulatedDriver::Call;

TEST(SimulatedDriver, DetachedDeviceFailsItsHandleButCloseReleasesIt)
{
    ftdi::SimulatedDriver usb;
    usb.attach("A1");
    ftdi::Handle handle = 0;
    ASSERT_EQ(usb.open(0, handle), ftdi::Ok);
    std::uint32_t value = 0;
    EXPECT_EQ(usb.queueStatus(handle, value), ftdi::Ok);

    ASSERT_TRUE(usb.detach("A1"));
    EXPECT_NE(usb.queueStatus(handle, value), ftdi::Ok);
    EXPECT_NE(usb.write(handle, "x", 1, value), ftdi::Ok);
    EXPECT_EQ(usb.openHandles(), 1u);
    EXPECT_EQ(usb.close(handle), ftdi::Ok);
    EXPECT_EQ(usb.openHandles(), 0u);
    EXPECT_EQ(usb.close(handle), ftdi::InvalidHandle);
}

TEST(SimulatedDriver, AnOpenDeviceCannotBeOpenedAgain)
{
    ftdi::SimulatedDriver usb;
    usb.attach("A1");
    ftdi::Handle first = 0, second = 0;
    ASSERT_EQ(usb.open(0, first), ftdi::Ok);
    EXPECT_NE(usb.open(0, second), ftdi::Ok);
    EXPECT_EQ(second, 0u);
}

TEST(SimulatedDriver, InjectedFailuresHitOnlyTheirCallAndRunOut)
{
    ftdi::SimulatedDriver usb;
    usb.attach("A1");
    usb.fail(Call::CountDevices, ftdi::IoError, 1);
    std::uint32_t count = 7;
    EXPECT_EQ(usb.countDevices(count), ftdi::IoError);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(usb.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 1u);

    char serial[50] = {};
    EXPECT_EQ(usb.serialNumber(0, serial, sizeof serial), ftdi::Ok);
    EXPECT_EQ(std::string(serial), "A1");
    ASSERT_EQ(usb.calls().size(), 3u);
    EXPECT_EQ(usb.calls()[0].status, ftdi::IoError);
}

TEST(SimulatedDriver, RecordsWrittenBytesPerHandle)
{
    ftdi::SimulatedDriver usb;
    usb.attach("A1");
    ftdi::Handle handle = 0;
    ASSERT_EQ(usb.open(0, handle), ftdi::Ok);
    std::uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, "\xFF\xF0", 2, written), ftdi::Ok);
    EXPECT_EQ(written, 2u);
    ASSERT_EQ(usb.writes().size(), 1u);
    EXPECT_EQ(usb.writes()[0].handle, handle);
    EXPECT_EQ(usb.writes()[0].bytes, (std::vector<std::uint8_t>{0xFF, 0xF0}));
}

}  // namespace
