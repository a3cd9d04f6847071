// The libftdi1 backend against emulated FT232R interfaces (umockdev test bed).
#include "platform/ftdi/ftdiDriver.h"

#include "ft232rEmulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class LibFtdiBackend : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Ft232rTestbed::active())
            << "run this test with umockdev's preload library (umockdev-wrapper), as ctest does";
    }

    std::string serialOf(std::uint32_t index, ftdi::Status& status, std::size_t size = 50)
    {
        std::vector<char> buffer(size, 'x');
        status = usb.serialNumber(index, buffer.data(), buffer.size());
        return status == ftdi::Ok ? std::string(buffer.data()) : std::string();
    }

    Ft232rTestbed testbed;
    ftdi::Driver& usb = ftdi::systemDriver();
};

TEST_F(LibFtdiBackend, WithNoDeviceCountsZeroAndOpenFailsCleanly)
{
    std::uint32_t count = 77;
    EXPECT_EQ(usb.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);

    ftdi::Status status = ftdi::Ok;
    serialOf(0, status);
    EXPECT_NE(status, ftdi::Ok);

    ftdi::Handle handle = 0;
    EXPECT_NE(usb.open(0, handle), ftdi::Ok);
    EXPECT_EQ(handle, 0u);
}

TEST_F(LibFtdiBackend, RefusesHandlesItDidNotGiveOut)
{
    std::uint32_t value = 0;
    const std::uint8_t byte = 0;
    for (ftdi::Handle bogus : {ftdi::Handle{0}, ftdi::Handle{0x1234}}) {
        EXPECT_EQ(usb.reset(bogus), ftdi::InvalidHandle);
        EXPECT_EQ(usb.setTimeouts(bogus, 500, 500), ftdi::InvalidHandle);
        EXPECT_EQ(usb.queueStatus(bogus, value), ftdi::InvalidHandle);
        EXPECT_EQ(usb.write(bogus, &byte, 1, value), ftdi::InvalidHandle);
        EXPECT_EQ(usb.close(bogus), ftdi::InvalidHandle);
    }
}

TEST_F(LibFtdiBackend, ListsOpensWritesAndNoticesTheUnplug)
{
    const int device = testbed.plug("FT7X2K9Q");

    std::uint32_t count = 0;
    ASSERT_EQ(usb.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 1u);
    ftdi::Status status = ftdi::IoError;
    EXPECT_EQ(serialOf(0, status), "FT7X2K9Q");
    EXPECT_EQ(status, ftdi::Ok);

    ftdi::Handle handle = 0;
    ASSERT_EQ(usb.open(0, handle), ftdi::Ok);
    EXPECT_EQ(usb.reset(handle), ftdi::Ok);
    EXPECT_EQ(usb.setTimeouts(handle, 500, 500), ftdi::Ok);
    std::uint32_t queued = 99;
    EXPECT_EQ(usb.queueStatus(handle, queued), ftdi::Ok);
    EXPECT_EQ(queued, 0u);

    std::vector<std::uint8_t> stream(1132);
    std::iota(stream.begin(), stream.end(), std::uint8_t{0});
    std::uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, stream.data(), static_cast<std::uint32_t>(stream.size()), written), ftdi::Ok);
    EXPECT_EQ(written, stream.size());
    ASSERT_TRUE(testbed.waitForReceived(device, stream.size(), 10s));
    EXPECT_EQ(testbed.received(device), stream);

    // Listing again while the handle is open must not disturb it.
    EXPECT_EQ(serialOf(0, status), "FT7X2K9Q");
    EXPECT_EQ(usb.queueStatus(handle, queued), ftdi::Ok);

    testbed.unplug(device);
    EXPECT_NE(usb.queueStatus(handle, queued), ftdi::Ok);
    EXPECT_NE(usb.write(handle, stream.data(), 620, written), ftdi::Ok);
    ASSERT_EQ(usb.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(usb.open(0, handle), ftdi::Ok);

    usb.close(handle);  // the device is gone, so its status may be a failure; the handle is freed
    EXPECT_EQ(usb.close(handle), ftdi::InvalidHandle);
}

TEST_F(LibFtdiBackend, OpensTheDeviceAtTheGivenIndexOfTwo)
{
    const int a = testbed.plug("FTAAAA01");
    const int b = testbed.plug("FTBBBB02");

    std::uint32_t count = 0;
    ASSERT_EQ(usb.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 2u);
    // The order of the listing is the library's; index 1 is whichever serial it reports there.
    ftdi::Status status = ftdi::IoError;
    const std::string serial0 = serialOf(0, status);
    const std::string serial1 = serialOf(1, status);
    ASSERT_EQ(status, ftdi::Ok);
    EXPECT_EQ((std::set<std::string>{serial0, serial1}), (std::set<std::string>{"FTAAAA01", "FTBBBB02"}));
    serialOf(2, status);
    EXPECT_NE(status, ftdi::Ok);

    ftdi::Handle handle = 0;
    ASSERT_EQ(usb.open(1, handle), ftdi::Ok);
    const std::uint8_t bytes[] = {0xFF, 0xF8};
    std::uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, bytes, sizeof bytes, written), ftdi::Ok);
    const int opened = serial1 == "FTAAAA01" ? a : b;
    const int other = opened == a ? b : a;
    ASSERT_TRUE(testbed.waitForReceived(opened, 2, 10s));
    EXPECT_EQ(testbed.received(opened), (std::vector<std::uint8_t>{0xFF, 0xF8}));
    EXPECT_TRUE(testbed.received(other).empty());
    EXPECT_EQ(usb.close(handle), ftdi::Ok);
}

TEST_F(LibFtdiBackend, CutsASerialNumberToTheBuffer)
{
    testbed.plug("FT7X2K9Q");
    ftdi::Status status = ftdi::IoError;
    EXPECT_EQ(serialOf(0, status, 4), "FT7");
    EXPECT_EQ(status, ftdi::Ok);
}

TEST_F(LibFtdiBackend, OpensAReplugAfterTheLostHandleIsClosed)
{
    const int device = testbed.plug("FT7X2K9Q");
    ftdi::Handle lost = 0;
    ASSERT_EQ(usb.open(0, lost), ftdi::Ok);
    testbed.unplug(device);
    std::uint32_t queued = 0;
    ASSERT_NE(usb.queueStatus(lost, queued), ftdi::Ok);
    usb.close(lost);

    const int again = testbed.plug("FT7X2K9Q");
    ftdi::Handle handle = 0;
    ASSERT_EQ(usb.open(0, handle), ftdi::Ok);
    const std::uint8_t byte = 0x42;
    std::uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, &byte, 1, written), ftdi::Ok);
    ASSERT_TRUE(testbed.waitForReceived(again, 1, 10s));
    EXPECT_EQ(usb.close(handle), ftdi::Ok);
}

}  // namespace

TEST_F(LibFtdiBackend, ListsDescriptionsOpensBySerialAndSetsTheSerialLine)
{
    testbed.plug("FTAAAA01");
    const int widget = testbed.plug("EN055555", "DMX USB PRO");
    testbed.actAsWidget(widget);

    std::vector<ftdi::DeviceInfo> devices;
    ASSERT_EQ(usb.listDevices(devices), ftdi::Ok);
    ASSERT_EQ(devices.size(), 2u);
    std::set<std::pair<std::string, std::string>> listed;
    for (const ftdi::DeviceInfo& device : devices)
        listed.emplace(device.serial, device.description);
    EXPECT_EQ(listed, (std::set<std::pair<std::string, std::string>>{{"FTAAAA01", "FT232R USB UART"},
                                                                     {"EN055555", "DMX USB PRO"}}));

    ftdi::Handle handle = 0;
    EXPECT_EQ(usb.openBySerial("NOSUCH", handle), ftdi::DeviceNotFound);
    ASSERT_EQ(usb.openBySerial("EN055555", handle), ftdi::Ok);
    EXPECT_EQ(usb.setBaudRate(handle, 250000), ftdi::Ok);
    EXPECT_EQ(usb.setLineProperties(handle, 8, ftdi::StopBits::Two, ftdi::Parity::None), ftdi::Ok);
    EXPECT_EQ(usb.setNoFlowControl(handle), ftdi::Ok);
    EXPECT_EQ(usb.clearRts(handle), ftdi::Ok);
    EXPECT_EQ(usb.setMinimumLatency(handle), ftdi::Ok);
    EXPECT_EQ(usb.setBreak(handle, true), ftdi::Ok);
    EXPECT_EQ(usb.setBreak(handle, false), ftdi::Ok);
    std::uint16_t modem = 0;
    EXPECT_EQ(usb.modemStatus(handle, modem), ftdi::Ok);
    EXPECT_NE(modem & ftdi::TransmitterEmpty, 0);

    // The requests as the chip gets them: divisor 12 of 3 MHz, 8 bits and 2 stop bits with the
    // break bit (14) set and cleared, RTS cleared (mask bit 9), the latency timer at 1 ms.
    std::vector<std::pair<int, int>> requests;
    for (const auto& control : testbed.controls(widget))
        requests.emplace_back(control.request, control.value);
    const std::vector<std::pair<int, int>> tail{{3, 12}, {4, 0x1008}, {2, 0}, {1, 0x0200}, {9, 1}, {4, 0x5008},
                                                {4, 0x1008}};
    ASSERT_GE(requests.size(), tail.size());
    EXPECT_EQ(std::vector(requests.end() - static_cast<long>(tail.size()), requests.end()), tail);

    // A read gives the widget's answer once it has come, and nothing more within its time-out.
    const std::uint8_t question[] = {0x7E, 10, 0, 0, 0xE7};
    std::uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, question, sizeof question, written), ftdi::Ok);
    std::uint8_t answer[16] = {};
    std::uint32_t received = 0;
    ASSERT_EQ(usb.read(handle, answer, 9, received, 1000ms), ftdi::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(answer, answer + received),
              (std::vector<std::uint8_t>{0x7E, 10, 4, 0, 0x78, 0x56, 0x34, 0x12, 0xE7}));
    ASSERT_EQ(usb.read(handle, answer, 16, received, 20ms), ftdi::Ok);
    EXPECT_EQ(received, 0u);

    testbed.unplug(widget);
    EXPECT_NE(usb.modemStatus(handle, modem), ftdi::Ok);
    EXPECT_NE(usb.setBreak(handle, true), ftdi::Ok);
    usb.close(handle);
    EXPECT_NE(usb.openBySerial("EN055555", handle), ftdi::Ok);
}
