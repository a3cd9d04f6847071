// The running window and its first attached interface on the libftdi1 backend, against an
// emulated FT232R (umockdev test bed) whose plugs reach the USB watch as uevents: what reaches
// the interface is exactly the encoder's two streams of the current frame.
#include "usbCycleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ft232rEmulator.h"
#include "intake/frameStore.h"
#include "output/usbEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class UsbWindowOnLibftdi : public WindowWithDriver {
protected:
    Ft232rTestbed testbed;
};

Bytes stream(const std::uint8_t* universe, std::uint8_t code)
{
    std::array<std::uint8_t, MaxUsbStreamLength> out;
    const std::size_t n = EncodeUniverse(std::span<const std::uint8_t, UniverseChannels>(universe, UniverseChannels),
                                         code, out);
    return Bytes(out.begin(), out.begin() + static_cast<long>(n));
}

TEST_F(UsbWindowOnLibftdi, SendsTheEncoderStreamsOfTheCurrentFrameAndFollowsUnplugAndReplug)
{
    ASSERT_TRUE(Ft232rTestbed::active()) << "run with umockdev's preload library (umockdev-wrapper), as ctest does";
    openWindow(ftdi::systemDriver(), [](TickRecord&) {});
    EXPECT_TRUE(pumpUntil([&] { return form->LabelUsbPresent.caption() == "No USB devices "; }));

    // Values that need escaping and values that look like markers, in both universes.
    Bytes frame(1025);
    for (std::size_t i = 0; i < 512; ++i) {
        frame[i] = static_cast<std::uint8_t>(i);
        frame[512 + i] = i % 3 == 0 ? 0xFF : 0xF1;
    }
    frame[1024] = FrameSum(frame.data(), 1024);
    ASSERT_TRUE(bridge->Frames.StoreFrame(frame.data(), static_cast<std::int32_t>(frame.size())));
    runTicks(1);
    Bytes tick = stream(frame.data(), Universe1Code);
    const Bytes universe2 = stream(frame.data() + 512, Universe2Code);
    tick.insert(tick.end(), universe2.begin(), universe2.end());

    int device = 0;
    between([&] { device = testbed.plug("FT4NR2KA"); });
    ASSERT_TRUE(pumpUntil([&] { return testbed.received(device).size() >= 3 * tick.size(); }));
    const Bytes captured = testbed.received(device);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(Bytes(captured.begin() + t * static_cast<long>(tick.size()),
                        captured.begin() + (t + 1) * static_cast<long>(tick.size())),
                  tick)
            << "tick " << t << " after the open";
    EXPECT_EQ(form->LabelUsbPresent.caption(), "USB Devices is 1");
    EXPECT_EQ(form->LabelUSBserial1.caption(), "Serial 1 FT4NR2KA");
    EXPECT_EQ(form->shpFtdi.brushColor(), 0x00FF00u);

    between([&] { testbed.unplug(device); });
    ASSERT_TRUE(pumpUntil([&] { return form->LabelUsbPresent.caption() == "No USB devices "; }));
    EXPECT_EQ(form->shpFtdi.brushColor(), 0x0000FFu);
    EXPECT_EQ(form->LabelUSBserial1.caption(), "Serial 1 FT4NR2KA");

    int again = 0;
    between([&] { again = testbed.plug("FT4NR2KA"); });
    ASSERT_TRUE(pumpUntil([&] { return testbed.received(again).size() >= tick.size(); }));
    const Bytes resumed = testbed.received(again);
    EXPECT_EQ(Bytes(resumed.begin(), resumed.begin() + static_cast<long>(tick.size())), tick);
}

TEST_F(UsbWindowOnLibftdi, OutputResumesByItselfAfterABulkTransferFailsOnce)
{
    ASSERT_TRUE(Ft232rTestbed::active()) << "run with umockdev's preload library (umockdev-wrapper), as ctest does";
    openWindow(ftdi::systemDriver(), [](TickRecord&) {});
    int device = 0;
    between([&] { device = testbed.plug("FT4NR2KA"); });
    ASSERT_TRUE(pumpUntil([&] { return !testbed.received(device).empty(); })) << "output never started";

    // The device stays attached and keeps answering the poll; only one transfer is lost.
    between([&] { testbed.failBulkOut(device, 1); });
    Bytes frame(1025);
    for (std::size_t i = 0; i < 1024; ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7);
    frame[1024] = FrameSum(frame.data(), 1024);
    ASSERT_TRUE(bridge->Frames.StoreFrame(frame.data(), static_cast<std::int32_t>(frame.size())));
    Bytes tick = stream(frame.data(), Universe1Code);
    const Bytes universe2 = stream(frame.data() + 512, Universe2Code);
    tick.insert(tick.end(), universe2.begin(), universe2.end());

    auto ticksReceived = [&] {
        const Bytes captured = testbed.received(device);
        std::size_t n = 0;
        for (auto at = captured.begin(); (at = std::search(at, captured.end(), tick.begin(), tick.end())) != captured.end();
             at += static_cast<long>(tick.size()))
            ++n;
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return ticksReceived() >= 3; })) << "frames sent after the failed write never arrived";
    EXPECT_EQ(form->LabelUsbPresent.caption(), "USB Devices is 1");
}

}  // namespace
