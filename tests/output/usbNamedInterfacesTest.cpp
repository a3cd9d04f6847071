// Interfaces named by serial number, through the real libftdi1 backend against emulated FT232R
// chips (umockdev test bed): a widget on universe 1 and an Open DMX cable on universe 2 at once,
// their set-up, the bytes and times of what reaches each, and an unplug and replug.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ft232rEmulator.h"
#include "oneCallAtATime.h"
#include "output/openDmxFrame.h"
#include "output/usbOutputs.h"
#include "output/widgetMessage.h"
#include "platform/hotplug/usbHotplug.h"
#include "support/recordingReporter.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int SetData = 4;
constexpr int BreakBit = 1 << 14;

class NamedInterfaces : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Ft232rTestbed::active()) << "run with umockdev's preload library (umockdev-wrapper), as ctest does";
    }

    Reporter& say() { return lines_; }

    bool waitForLine(const std::string& line, Clock::duration timeout)
    {
        for (const auto end = Clock::now() + timeout; countLines(line) == 0; std::this_thread::sleep_for(1ms))
            if (Clock::now() >= end)
                return false;
        return true;
    }

    std::size_t countLines(const std::string& line)
    {
        const auto lines = lines_.lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const RecordingReporter::Line& l) { return l.text == line; }));
    }

    // Hands `channels` over every 20 ms, as the output tick does, for `time`.
    void feed(UsbOutputs& outputs, const std::array<std::uint8_t, 1024>& channels, Clock::duration time)
    {
        for (const auto end = Clock::now() + time; Clock::now() < end; std::this_thread::sleep_for(20ms))
            outputs.handOver(channels.data(), true);
    }

    Ft232rTestbed testbed;
    OneCallAtATime usb{ftdi::systemDriver()};
    RecordingReporter lines_;
};

std::array<std::uint8_t, 1024> frame(std::uint8_t base)
{
    std::array<std::uint8_t, 1024> channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(base + i * (i < 512 ? 1 : 3));
    return channels;
}

Bytes universe(const std::array<std::uint8_t, 1024>& channels, int number)
{
    return Bytes(channels.begin() + (number - 1) * 512, channels.begin() + number * 512);
}

TEST_F(NamedInterfaces, ProOnUniverse1AndOpenOnUniverse2AtOnce)
{
    const int pro = testbed.plug("EN055555", "DMX USB PRO");
    testbed.actAsWidget(pro);
    int open = testbed.plug("OD000002");
    UsbOutputs outputs({{"EN055555", UsbKind::Pro, 1}, {"OD000002", UsbKind::Open, 2}}, 40, usb, say());
    const hotplug::UsbWatch watch([&] { outputs.plugged(); });  // the test bed's uevents
    const auto first = frame(10);
    feed(outputs, first, 600ms);
    ASSERT_TRUE(waitForLine("USB EN055555 (pro, universe 1) opened", 1s));
    ASSERT_TRUE(waitForLine("USB OD000002 (open, universe 2) opened", 1s));
    EXPECT_TRUE(waitForLine("USB EN055555 (pro, universe 1): widget serial number 12345678, firmware 1.4, "
                            "break 96 us, mark-after-break 11 us, 40 frames/s",
                            1s));
    const auto second = frame(77);
    feed(outputs, second, 600ms);

    // The widget: the newest frame at once, then the two questions, then label 6 on each change
    // only (the levels did not change within each half of the run).
    std::vector<Bytes> toWidget;
    for (const auto& bulk : testbed.bulkWrites(pro))
        toWidget.push_back(bulk.bytes);
    ASSERT_GE(toWidget.size(), 4u);
    const auto message = [](const Bytes& levels) {
        std::array<std::uint8_t, widget::DmxMessageSize> out;
        widget::EncodeDmxMessage(std::span<const std::uint8_t, 512>(levels.data(), 512), out);
        return Bytes(out.begin(), out.end());
    };
    EXPECT_EQ(toWidget[0], message(universe(first, 1)));
    EXPECT_EQ(toWidget[1], (Bytes{0x7E, 10, 0, 0, 0xE7}));
    EXPECT_EQ(toWidget[2], (Bytes{0x7E, 3, 2, 0, 0, 0, 0xE7}));
    EXPECT_EQ(toWidget.back(), message(universe(second, 1)));
    EXPECT_LE(toWidget.size(), 5u) << "label 6 is sent on change (and once a second), not in every tick";

    // The cable: 250 kbaud 8N2, RTS cleared, latency at its minimum; then frames, each a break of
    // at least 110 us, a mark-after-break of at least 12 us and 513 bytes in one write, its break
    // never before the last frame has left the wire.
    const auto controls = testbed.controls(open);
    const auto bulks = testbed.bulkWrites(open);
    const auto has = [&](int request, int value) {
        return std::any_of(controls.begin(), controls.end(),
                           [&](const auto& c) { return c.request == request && c.value == value; });
    };
    EXPECT_TRUE(has(3, 12));          // 3 MHz / 12
    EXPECT_TRUE(has(SetData, 0x1008));  // 8 bits, no parity, 2 stop bits
    EXPECT_TRUE(has(1, 0x0200));      // RTS low
    EXPECT_TRUE(has(9, 1));           // latency 1 ms
    std::vector<Clock::time_point> breakOn;
    std::vector<Clock::time_point> breakOff;
    for (const auto& c : controls) {
        if (c.request == SetData && (c.value & BreakBit) != 0)
            breakOn.push_back(c.at);
        else if (c.request == SetData && !breakOn.empty())
            breakOff.push_back(c.at);
    }
    // The frame in progress when the records were taken may lack its write.
    ASSERT_GE(bulks.size(), 20u);
    ASSERT_GE(breakOn.size(), bulks.size());
    ASSERT_GE(breakOff.size(), bulks.size());
    ASSERT_LE(breakOn.size(), bulks.size() + 1);
    breakOn.resize(bulks.size());
    breakOff.resize(bulks.size());
    for (std::size_t i = 0; i < bulks.size(); ++i) {
        EXPECT_LT(breakOn[i], breakOff[i]);
        EXPECT_GE(breakOff[i] - breakOn[i], opendmx::MinBreak) << "frame " << i;
        EXPECT_GE(bulks[i].at - breakOff[i], opendmx::MinMab) << "frame " << i;
        EXPECT_EQ(bulks[i].bytes.size(), opendmx::FrameSize);
        EXPECT_EQ(bulks[i].bytes[0], 0);
        if (i > 0) {
            EXPECT_GE(breakOn[i] - bulks[i - 1].at, opendmx::FrameWireTime) << "frame " << i;
        }
    }
    EXPECT_EQ(Bytes(bulks.front().bytes.begin() + 1, bulks.front().bytes.end()), universe(first, 2));
    EXPECT_EQ(Bytes(bulks.back().bytes.begin() + 1, bulks.back().bytes.end()), universe(second, 2));
    // About 40 frames a second: the mean period within a tenth of 25 ms.
    const std::chrono::duration<double, std::milli> mean = (breakOn.back() - breakOn.front()) / (breakOn.size() - 1);
    EXPECT_NEAR(mean.count(), 25.0, 2.5);

    // The cable unplugged: said once; the widget goes on meanwhile. Plugged back into another
    // port: said once, and the newest levels go out at once.
    const std::size_t widgetWrites = testbed.bulkWrites(pro).size();
    usb.between([&] { testbed.unplug(open); });
    const auto third = frame(200);
    feed(outputs, third, 400ms);
    EXPECT_TRUE(waitForLine("USB OD000002 (open, universe 2) is lost; looking for it by its serial number", 1s));
    EXPECT_GT(testbed.bulkWrites(pro).size(), widgetWrites);
    feed(outputs, third, 600ms);
    usb.between([&] { open = testbed.plug("OD000002"); });
    const auto plugged = Clock::now();
    feed(outputs, third, 1100ms);
    EXPECT_TRUE(waitForLine("USB OD000002 (open, universe 2) is back", 0s));
    const auto again = testbed.bulkWrites(open);
    ASSERT_FALSE(again.empty());
    EXPECT_LE(again.front().at - plugged, 1s);
    EXPECT_EQ(Bytes(again.front().bytes.begin() + 1, again.front().bytes.end()), universe(third, 2));
    outputs.stop();
    EXPECT_EQ(countLines("USB OD000002 (open, universe 2) is lost; looking for it by its serial number"), 1u);
    EXPECT_EQ(countLines("USB OD000002 (open, universe 2) is back"), 1u);
}

TEST_F(NamedInterfaces, AnAbsentInterfaceIsSaidOnceAndOpenedWhenItComes)
{
    UsbOutputs outputs({{"EN0ABSENT", UsbKind::Pro, 2}}, 40, usb, say());
    const hotplug::UsbWatch watch([&] { outputs.plugged(); });
    const auto levels = frame(5);
    feed(outputs, levels, 1200ms);
    EXPECT_EQ(countLines("USB EN0ABSENT (pro, universe 2) is not attached; looking for it by its serial number"), 1u);
    int pro = 0;
    usb.between([&] { pro = testbed.plug("EN0ABSENT"); });  // no widget answers: driven all the same
    feed(outputs, levels, 1500ms);
    EXPECT_TRUE(waitForLine("USB EN0ABSENT (pro, universe 2) opened", 0s));
    EXPECT_TRUE(waitForLine("USB EN0ABSENT (pro, universe 2) does not answer as a widget does; it is driven all the same",
                            0s));
    const auto writes = testbed.bulkWrites(pro);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(Bytes(writes.front().bytes.begin() + 5, writes.front().bytes.end() - 1), universe(levels, 2));
}

}  // namespace
