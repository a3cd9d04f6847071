// The D2XX backend, bound at run time to the stand-in ftd2xx.dll beside this executable, and the
// bridge's own stream on top of it.
#include "ftd2xxStandIn/usbTestBed.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/lumetoStream.h"
#include "output/usbEncoder.h"
#include "support/recordingReporter.h"

namespace {

using Call = UsbTestBed::Call;
using Bytes = std::vector<std::uint8_t>;

class D2xxBackend : public testing::Test {
protected:
    std::string serialOf(std::uint32_t index, ftdi::Status& status, std::size_t size = 50)
    {
        std::vector<char> buffer(size, 'x');
        status = d2xx.serialNumber(index, buffer.data(), buffer.size());
        return status == ftdi::Ok ? std::string(buffer.data()) : std::string();
    }

    ftdi::Handle openDevice(std::int32_t index)
    {
        ftdi::Handle handle = 0;
        EXPECT_EQ(d2xx.open(index, handle), ftdi::Ok);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    UsbTestBed usb;
    ftdi::Driver& d2xx = bedDriver(usb);
};

TEST_F(D2xxBackend, WithNoDeviceCountsZeroAndOpenFailsWithDeviceNotFound)
{
    std::uint32_t count = 77;
    EXPECT_EQ(d2xx.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);
    ftdi::Status status = ftdi::Ok;
    serialOf(0, status);
    EXPECT_EQ(status, ftdi::DeviceNotFound);
    ftdi::Handle handle = 0;
    EXPECT_EQ(d2xx.open(0, handle), ftdi::DeviceNotFound);
    EXPECT_EQ(handle, 0u);
}

TEST_F(D2xxBackend, ListsOpensSetsUpPollsWritesAndCloses)
{
    usb.attach("FT4NR2KA");
    std::uint32_t count = 0;
    ASSERT_EQ(d2xx.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 1u);
    ftdi::Status status = ftdi::IoError;
    EXPECT_EQ(serialOf(0, status), "FT4NR2KA");
    EXPECT_EQ(status, ftdi::Ok);

    const ftdi::Handle handle = openDevice(0);
    EXPECT_EQ(d2xx.reset(handle), ftdi::Ok);
    EXPECT_EQ(d2xx.setTimeouts(handle, 500, 500), ftdi::Ok);
    std::uint32_t queued = 99;
    EXPECT_EQ(d2xx.queueStatus(handle, queued), ftdi::Ok);
    EXPECT_EQ(queued, 0u);
    const Bytes bytes{0xFF, 0xF0, 0x00, 0xFF, 0xF7};
    std::uint32_t written = 0;
    EXPECT_EQ(d2xx.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written), ftdi::Ok);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(usb.openHandles(), 1u);
    EXPECT_EQ(d2xx.close(handle), ftdi::Ok);
    EXPECT_EQ(usb.openHandles(), 0u);

    // The calls reached the library as made, with the handle it gave out.
    const auto calls = usb.calls();
    ASSERT_EQ(calls.size(), 8u);
    const std::array<Call, 8> kinds{Call::CountDevices, Call::SerialNumber, Call::Open, Call::Reset,
                                    Call::SetTimeouts, Call::QueueStatus, Call::Write, Call::Close};
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].call, kinds[i]) << "call " << i;
    EXPECT_EQ(calls[2].handle, handle);
    EXPECT_EQ(calls[4].value, 500u);
    ASSERT_EQ(usb.writes().size(), 1u);
    EXPECT_EQ(usb.writes()[0].bytes, bytes);
    EXPECT_EQ(usb.writes()[0].handle, handle);
}

TEST_F(D2xxBackend, ListsTwoDevicesAndOpensTheOneAtTheGivenIndex)
{
    usb.attach("FTAAAA01");
    usb.attach("FTBBBB02");
    std::uint32_t count = 0;
    ASSERT_EQ(d2xx.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 2u);
    ftdi::Status status = ftdi::IoError;
    EXPECT_EQ(serialOf(0, status), "FTAAAA01");
    EXPECT_EQ(serialOf(1, status), "FTBBBB02");
    serialOf(2, status);
    EXPECT_EQ(status, ftdi::DeviceNotFound);

    const ftdi::Handle second = openDevice(1);
    EXPECT_EQ(usb.calls().back().value, 1u);
    const ftdi::Handle first = openDevice(0);
    EXPECT_NE(first, second);
    // Unplugging device 0 leaves the other's handle working.
    usb.detach("FTAAAA01");
    std::uint32_t queued = 0;
    EXPECT_NE(d2xx.queueStatus(first, queued), ftdi::Ok);
    EXPECT_EQ(d2xx.queueStatus(second, queued), ftdi::Ok);
}

TEST_F(D2xxBackend, AnUnpluggedDeviceFailsItsPollAndWritesAndIsOpenedAgainWhenReplugged)
{
    usb.attach("FT4NR2KA");
    const ftdi::Handle lost = openDevice(0);
    usb.detach("FT4NR2KA");
    std::uint32_t queued = 0;
    EXPECT_EQ(d2xx.queueStatus(lost, queued), ftdi::IoError);
    const std::uint8_t byte = 0x42;
    std::uint32_t written = 7;
    EXPECT_EQ(d2xx.write(lost, &byte, 1, written), ftdi::IoError);
    EXPECT_EQ(written, 7u) << "no out-parameter changes on failure";
    std::uint32_t count = 9;
    ASSERT_EQ(d2xx.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);
    ftdi::Handle handle = 0;
    EXPECT_EQ(d2xx.open(0, handle), ftdi::DeviceNotFound);
    d2xx.close(lost);
    EXPECT_EQ(usb.openHandles(), 0u);
    EXPECT_EQ(d2xx.close(lost), ftdi::InvalidHandle);

    usb.attach("FT4NR2KA");
    const ftdi::Handle again = openDevice(0);
    EXPECT_EQ(d2xx.write(again, &byte, 1, written), ftdi::Ok);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(d2xx.close(again), ftdi::Ok);
}

TEST_F(D2xxBackend, CutsASerialNumberToTheCallersBuffer)
{
    usb.attach("FT4NR2KA");
    ftdi::Status status = ftdi::IoError;
    EXPECT_EQ(serialOf(0, status, 4), "FT4");
    EXPECT_EQ(status, ftdi::Ok);
}

// Each call, made to fail in the library with a status of D2XX's own, returns that status.
struct Failing {
    Call call;
    ftdi::Status status;
};

std::string callName(const testing::TestParamInfo<Failing>& info)
{
    static const char* const names[] = {"CountDevices", "SerialNumber",   "Open",          "Close",
                                        "Reset",        "SetTimeouts",    "QueueStatus",   "Write",
                                        "ListDevices",  "OpenBySerial",   "SetBaudRate",   "SetLineProperties",
                                        "SetNoFlowControl", "ClearRts",   "SetBreak",      "SetMinimumLatency",
                                        "ModemStatus",  "Read"};
    return names[static_cast<int>(info.param.call)];
}

class D2xxStatus : public D2xxBackend, public testing::WithParamInterface<Failing> {};

TEST_P(D2xxStatus, PassesThroughUnchangedAndLeavesTheOutParameters)
{
    usb.attach("FT4NR2KA");
    const ftdi::Handle handle = openDevice(0);
    usb.fail(GetParam().call, GetParam().status, 1);
    std::uint32_t value = 1234;
    ftdi::Handle opened = 5678;
    char serial[8] = "before";
    const std::uint8_t byte = 0;
    ftdi::Status status = ftdi::Ok;
    switch (GetParam().call) {
    case Call::CountDevices: status = d2xx.countDevices(value); break;
    case Call::SerialNumber: status = d2xx.serialNumber(0, serial, sizeof serial); break;
    case Call::Open: status = d2xx.open(0, opened); break;
    case Call::Close: status = d2xx.close(handle); break;
    case Call::Reset: status = d2xx.reset(handle); break;
    case Call::SetTimeouts: status = d2xx.setTimeouts(handle, 500, 500); break;
    case Call::QueueStatus: status = d2xx.queueStatus(handle, value); break;
    case Call::Write: status = d2xx.write(handle, &byte, 1, value); break;
    case Call::OpenBySerial: status = d2xx.openBySerial("FT4NR2KA", opened); break;
    case Call::SetBaudRate: status = d2xx.setBaudRate(handle, 250000); break;
    case Call::SetLineProperties: status = d2xx.setLineProperties(handle, 8, ftdi::StopBits::Two, ftdi::Parity::None); break;
    case Call::SetNoFlowControl: status = d2xx.setNoFlowControl(handle); break;
    case Call::ClearRts: status = d2xx.clearRts(handle); break;
    case Call::SetBreak: status = d2xx.setBreak(handle, true); break;
    case Call::SetMinimumLatency: status = d2xx.setMinimumLatency(handle); break;
    case Call::ModemStatus: {
        std::uint16_t modem = 1234;
        status = d2xx.modemStatus(handle, modem);
        value = modem;
        break;
    }
    case Call::ListDevices:  // made of listings by index, whose failures leave a field empty
    case Call::Read:         // made of queue polls, and reads only of what is queued
        break;
    }
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(value, 1234u);
    EXPECT_EQ(opened, 5678u);
    EXPECT_STREQ(serial, "before");
}

INSTANTIATE_TEST_SUITE_P(EveryCall, D2xxStatus,
                         testing::Values(Failing{Call::CountDevices, ftdi::IoError},
                                         Failing{Call::SerialNumber, ftdi::DeviceNotFound},
                                         Failing{Call::Open, ftdi::InsufficientResources},
                                         Failing{Call::Close, ftdi::IoError},
                                         Failing{Call::Reset, ftdi::DeviceNotOpened},
                                         Failing{Call::SetTimeouts, ftdi::InvalidParameter},
                                         Failing{Call::QueueStatus, ftdi::IoError},
                                         Failing{Call::Write, 18u},  // D2XX's "other error"
                                         Failing{Call::OpenBySerial, ftdi::DeviceNotFound},
                                         Failing{Call::SetBaudRate, ftdi::InvalidParameter},
                                         Failing{Call::SetLineProperties, ftdi::IoError},
                                         Failing{Call::SetNoFlowControl, ftdi::IoError},
                                         Failing{Call::ClearRts, ftdi::IoError},
                                         Failing{Call::SetBreak, ftdi::IoError},
                                         Failing{Call::SetMinimumLatency, ftdi::InvalidParameter},
                                         Failing{Call::ModemStatus, ftdi::IoError}),
                         callName);

// The bridge's own stream on the D2XX backend: the device receives the encoder's streams, and a
// failed write is told.
TEST_F(D2xxBackend, TheOwnStreamWritesTheEncoderStreamsAndAFailedWriteIsTold)
{
    usb.attach("FT4NR2KA");
    const ftdi::Handle handle = openDevice(0);
    std::array<std::uint8_t, 1024> frame{};
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = i % 5 == 0 ? 0xFF : static_cast<std::uint8_t>(0xF0 + i % 9);
    std::array<Bytes, 2> streams;
    for (std::size_t u = 0; u < 2; ++u) {
        std::array<std::uint8_t, MaxUsbStreamLength> out;
        const std::span<const std::uint8_t, UniverseChannels> universe(frame.data() + u * UniverseChannels,
                                                                      UniverseChannels);
        const std::size_t n = EncodeUniverse(universe, u == 0 ? Universe1Code : Universe2Code, out);
        streams[u] = Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    RecordingReporter lines;
    const std::string name = "USB FT4NR2KA (lumeto)";
    const UsbLink link{d2xx, handle, lines, name};
    EXPECT_TRUE(LumetoStream::writeBoth(link, {frame, 1}));
    const auto writes = usb.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, streams[0]);
    EXPECT_EQ(writes[1].bytes, streams[1]);
    EXPECT_EQ(writes[0].handle, handle);

    usb.fail(Call::Write, ftdi::IoError, 1);
    EXPECT_FALSE(LumetoStream::writeBoth(link, {frame, 2}));
    EXPECT_EQ(usb.writes().size(), 3u) << "the second universe goes out all the same";
    EXPECT_EQ(d2xx.close(handle), ftdi::Ok);
    EXPECT_EQ(usb.openHandles(), 0u);
}

}  // namespace
