// The D2XX backend on a stand-in ftd2xx.dll that lacks FT_SetBreakOn, which only the Open DMX
// cables need: the bridge's own stream still runs, and an Open cable says once that it cannot.
#include "ftd2xxStandIn/usbTestBed.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "output/usbInterfaceOutput.h"
#include "support/recordingReporter.h"

namespace {

using namespace std::chrono_literals;
using Call = UsbTestBed::Call;

TEST(D2xxLackingBreak, NamesWhatIsMissingAndTheOwnStreamStillRuns)
{
    UsbTestBed bed;
    ftdi::Driver& d2xx = bedDriver(bed);
    EXPECT_EQ(d2xx.lacking(ftdi::BreakCall | ftdi::BaudRateCall), "FT_SetBreakOn");
    EXPECT_EQ(d2xx.lacking(ftdi::ReadCall | ftdi::OpenBySerialCall | ftdi::LatencyCall), "");

    bed.attach("FT4NR2KA");
    bed.attach("OD000002");
    RecordingReporter lines;
    UsbInterfaceOutput stream(FirstAttachedInterface, 40, d2xx, lines);
    UsbInterfaceOutput cable({"OD000002", UsbKind::Open, 2}, 40, d2xx, lines);
    const std::array<std::uint8_t, 1024> channels{};
    for (int tick = 0; tick < 10; ++tick) {
        stream.handOver(channels.data(), true);
        cable.handOver(channels.data(), true);
        std::this_thread::sleep_for(20ms);
    }
    stream.stop();
    cable.stop();
    EXPECT_GE(bed.count(Call::Write), 2u * 5) << "both universes in every tick";
    EXPECT_EQ(bed.count(Call::OpenBySerial), 0u) << "the cable is not even opened";
    EXPECT_EQ(lines.count("USB OD000002 (open, universe 2) cannot run: the USB driver lacks FT_SetBreakOn"), 1u);
    EXPECT_EQ(lines.lines().size(), 1u);
}

}  // namespace
