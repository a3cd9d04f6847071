// Interfaces named by serial number on the build's choice of usbTestBed.h: the simulated driver,
// or on Windows the real D2XX backend with the stand-in ftd2xx.dll. A widget on universe 1 and an
// Open cable on universe 2 at once: the calls that set each up, the widget's answers, the break
// and mark-after-break around each frame, loss and return.
#include "usbTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <utility>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/openDmxFrame.h"
#include "output/usbOutputs.h"
#include "output/widgetMessage.h"
#include "processUsage.h"
#include "support/recordingReporter.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Call = ftdi::SimulatedDriver::Call;
using Clock = std::chrono::steady_clock;

class NamedInterfacesOnTestBed : public testing::Test {
protected:
    Reporter& say() { return lines_; }

    std::size_t said(const std::string& line)
    {
        const auto lines = lines_.lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const RecordingReporter::Line& l) { return l.text == line; }));
    }

    // Hands `channels` over every 20 ms, as the output tick does, for `time`.
    static void feed(UsbOutputs& outputs, const std::array<std::uint8_t, 1024>& channels, Clock::duration time)
    {
        for (const auto end = Clock::now() + time; Clock::now() < end; std::this_thread::sleep_for(20ms))
            outputs.handOver(channels.data(), true);
    }

    // The calls made on one handle, oldest first.
    std::vector<ftdi::SimulatedDriver::Record> callsOn(ftdi::Handle handle) const
    {
        std::vector<ftdi::SimulatedDriver::Record> on;
        for (const auto& r : bed.calls())
            if (r.handle == handle)
                on.push_back(r);
        return on;
    }

    UsbTestBed bed;
    RecordingReporter lines_;
};

std::array<std::uint8_t, 1024> frame(std::uint8_t base)
{
    std::array<std::uint8_t, 1024> channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(base + i * (i < 512 ? 1 : 5));
    return channels;
}

Bytes universe(const std::array<std::uint8_t, 1024>& channels, int number)
{
    return Bytes(channels.begin() + (number - 1) * 512, channels.begin() + number * 512);
}

TEST_F(NamedInterfacesOnTestBed, ProAndOpenAreSetUpAndDrivenAndFoundAgain)
{
    bed.attach("EN055555", "DMX USB PRO");
    bed.actAsWidget("EN055555");
    bed.attach("OD000002");
    UsbOutputs outputs({{"EN055555", UsbKind::Pro, 1}, {"OD000002", UsbKind::Open, 2}}, 40, bedDriver(bed), say());
    const auto first = frame(3);
    feed(outputs, first, 800ms);
    EXPECT_EQ(said("USB EN055555 (pro, universe 1) opened"), 1u);
    EXPECT_EQ(said("USB OD000002 (open, universe 2) opened"), 1u);
    EXPECT_EQ(said("USB EN055555 (pro, universe 1): widget serial number 12345678, firmware 1.4, break 96 us, "
                   "mark-after-break 11 us, 40 frames/s"),
              1u);

    // Which handle is which: the one that the 513-byte frames went to is the cable's.
    ftdi::Handle cable = 0;
    ftdi::Handle widgetHandle = 0;
    for (const auto& w : bed.writes())
        (w.bytes.size() == opendmx::FrameSize ? cable : widgetHandle) = w.handle;
    ASSERT_NE(cable, 0u);
    ASSERT_NE(widgetHandle, 0u);

    // The cable's set-up, then break on, break off, one write of 513 bytes, over and over.
    const auto calls = callsOn(cable);
    const auto has = [&](Call call, std::uint32_t value) {
        return std::any_of(calls.begin(), calls.end(),
                           [&](const auto& r) { return r.call == call && r.value == value && r.status == ftdi::Ok; });
    };
    EXPECT_TRUE(has(Call::SetBaudRate, 250000));
    EXPECT_TRUE(has(Call::SetLineProperties, 820));  // 8 bits, 2 stop bits, no parity
    EXPECT_TRUE(has(Call::SetNoFlowControl, 0));
    EXPECT_TRUE(has(Call::ClearRts, 0));
    std::vector<ftdi::SimulatedDriver::Record> frames;
    for (const auto& r : calls)
        if (r.call == Call::SetBreak || r.call == Call::Write)
            frames.push_back(r);
    ASSERT_GE(frames.size(), 3u * 15);
    for (std::size_t i = 0; i + 2 < frames.size(); i += 3) {
        ASSERT_EQ(frames[i].call, Call::SetBreak);
        ASSERT_EQ(frames[i].value, 1u);
        ASSERT_EQ(frames[i + 1].call, Call::SetBreak);
        ASSERT_EQ(frames[i + 1].value, 0u);
        ASSERT_EQ(frames[i + 2].call, Call::Write);
        EXPECT_EQ(frames[i + 2].value, opendmx::FrameSize);
        EXPECT_GE(frames[i + 1].at - frames[i].at, opendmx::MinBreak);
        EXPECT_GE(frames[i + 2].at - frames[i + 1].at, opendmx::MinMab);
        if (i >= 3) {
            EXPECT_GE(frames[i].at - frames[i - 1].at, opendmx::FrameWireTime - 1ms) << "a break within a frame";
        }
    }
    std::vector<Bytes> cableFrames;
    std::vector<Bytes> widgetMessages;
    for (const auto& w : bed.writes())
        (w.handle == cable ? cableFrames : widgetMessages).push_back(w.bytes);
    EXPECT_EQ(cableFrames.back(), [&] {
        Bytes expected{0};
        const Bytes levels = universe(first, 2);
        expected.insert(expected.end(), levels.begin(), levels.end());
        return expected;
    }());
    ASSERT_EQ(widgetMessages.size(), 3u);  // the frame, the two questions; nothing changed since
    EXPECT_EQ(Bytes(widgetMessages[0].begin() + 5, widgetMessages[0].end() - 1), universe(first, 1));

    // The cable unplugged and plugged back: said once each, the widget untouched meanwhile, and
    // the newest levels at once on its return.
    bed.detach("OD000002");
    const auto second = frame(90);
    feed(outputs, second, 700ms);
    EXPECT_EQ(said("USB OD000002 (open, universe 2) is lost; looking for it by its serial number"), 1u);
    bed.attach("OD000002");
    outputs.plugged();  // as the USB watch says
    feed(outputs, second, 1000ms);
    outputs.stop();
    EXPECT_EQ(said("USB OD000002 (open, universe 2) is back"), 1u);
    EXPECT_EQ(said("USB EN055555 (pro, universe 1) is lost; looking for it by its serial number"), 0u);
    std::vector<Bytes> afterReturn;
    for (const auto& w : bed.writes())
        if (w.bytes.size() == opendmx::FrameSize && w.handle != cable)
            afterReturn.push_back(w.bytes);
    ASSERT_FALSE(afterReturn.empty());
    EXPECT_EQ(Bytes(afterReturn.front().begin() + 1, afterReturn.front().end()), universe(second, 2));
    EXPECT_EQ(bed.openHandles(), 0u) << "stop closes every interface";
}

TEST_F(NamedInterfacesOnTestBed, LumetoByItsSerialGetsBothUniversesAndOnFtdiOffStopsIt)
{
    bed.attach("FTOTHER0");
    bed.attach("FT7X2K9Q");
    UsbOutputs outputs({{"FT7X2K9Q", UsbKind::Lumeto, 0}}, 40, bedDriver(bed), say());
    const auto levels = frame(1);
    feed(outputs, levels, 300ms);
    const std::size_t writes = bed.writes().size();
    EXPECT_GE(writes, 2u * 5);
    for (int i = 0; i < 10; ++i) {
        outputs.handOver(levels.data(), false);
        std::this_thread::sleep_for(20ms);
    }
    const std::size_t afterOff = bed.writes().size();
    for (int i = 0; i < 10; ++i) {
        outputs.handOver(levels.data(), false);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(bed.writes().size(), afterOff) << "nothing is written while \"on FTDI\" is unchecked";
    outputs.stop();
    EXPECT_EQ(bed.count(Call::Open), 0u) << "device 0 is never opened by index";
    const auto all = bed.writes();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].bytes[1], 0xF0);
    EXPECT_EQ(all[1].bytes[1], 0xF8);
}

// A widget of two outputs: universe 1 in label 100 and universe 2 in label 101 at open, then the
// questions; afterwards each message only when its own universe changed.
TEST_F(NamedInterfacesOnTestBed, DualSendsEachUniverseInItsOwnLabelOnItsOwnChanges)
{
    bed.attach("DX000001", "ultraDMX Pro");
    bed.actAsWidget("DX000001");
    UsbOutputs outputs({{"DX000001", UsbKind::Dual, 0}}, 40, bedDriver(bed), say());
    const auto first = frame(3);
    feed(outputs, first, 700ms);
    auto second = first;
    second[600] = static_cast<std::uint8_t>(second[600] + 1);  // universe 2 only
    feed(outputs, second, 200ms);  // before universe 1's keep-alive
    outputs.stop();
    EXPECT_EQ(said("USB DX000001 (dual) opened"), 1u);
    EXPECT_EQ(said("USB DX000001 (dual): widget serial number 12345678, firmware 1.4, break 96 us, "
                   "mark-after-break 11 us, 40 frames/s"),
              1u);
    std::vector<Bytes> messages;
    for (const auto& w : bed.writes())
        messages.push_back(w.bytes);
    ASSERT_EQ(messages.size(), 5u);  // two levels, two questions, the change of universe 2
    const auto levels = [](const Bytes& m) { return Bytes(m.begin() + 5, m.end() - 1); };
    EXPECT_EQ(messages[0][1], widget::SendDmxPort1Label);
    EXPECT_EQ(levels(messages[0]), universe(first, 1));
    EXPECT_EQ(messages[1][1], widget::SendDmxPort2Label);
    EXPECT_EQ(levels(messages[1]), universe(first, 2));
    EXPECT_EQ(messages[2][1], widget::GetSerialLabel);
    EXPECT_EQ(messages[3][1], widget::GetParametersLabel);
    EXPECT_EQ(messages[4][1], widget::SendDmxPort2Label);
    EXPECT_EQ(levels(messages[4]), universe(second, 2));
}

// A widget's serial line at open: 115200 baud, 8 data bits, one stop bit, no parity (what a
// widget on a UART chip needs), and the shortest latency.
TEST_F(NamedInterfacesOnTestBed, AWidgetsLineIsSetAsForAUartChipAtOpen)
{
    bed.attach("EN055555", "DMX USB PRO");
    UsbOutputs outputs({{"EN055555", UsbKind::Pro, 2}}, 40, bedDriver(bed), say());
    feed(outputs, frame(1), 700ms);
    outputs.stop();
    ftdi::Handle widgetHandle = 0;
    for (const auto& r : bed.calls())
        if (r.call == Call::OpenBySerial && r.status == ftdi::Ok)
            widgetHandle = r.handle;
    ASSERT_NE(widgetHandle, 0u);
    std::vector<std::pair<Call, std::uint32_t>> setUp;
    for (const auto& r : callsOn(widgetHandle))
        if (r.call == Call::SetBaudRate || r.call == Call::SetLineProperties || r.call == Call::SetMinimumLatency)
            setUp.emplace_back(r.call, r.call == Call::SetMinimumLatency ? 0 : r.value);  // 1 ms or D2XX's 2
    EXPECT_EQ(setUp, (std::vector<std::pair<Call, std::uint32_t>>{
                         {Call::SetBaudRate, 115200}, {Call::SetLineProperties, 810}, {Call::SetMinimumLatency, 0}}));
}

// After a failed write the levels meant for it go out again: they never count as sent before the
// driver took them.
TEST_F(NamedInterfacesOnTestBed, AWidgetsLevelsGoOutAgainAfterAFailedWrite)
{
    bed.attach("EN055555", "DMX USB PRO");
    UsbOutputs outputs({{"EN055555", UsbKind::Pro, 1}}, 40, bedDriver(bed), say());
    feed(outputs, frame(1), 700ms);
    bed.fail(Call::Write, ftdi::IoError, 1);
    const auto changed = frame(50);
    feed(outputs, changed, 300ms);
    outputs.stop();
    std::vector<Bytes> levels;  // of the label 6 messages that went out
    for (const auto& w : bed.writes())
        if (w.bytes[1] == widget::SendDmxLabel)
            levels.emplace_back(w.bytes.begin() + 5, w.bytes.end() - 1);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), universe(changed, 1));
    EXPECT_EQ(said("USB EN055555 (pro, universe 1) is lost; looking for it by its serial number"), 0u)
        << "one failed write is no loss";
}

// With "on FTDI" unchecked a widget's thread sleeps (it used to spin on a keep-alive deadline
// that never moved on), and still notices an unplug within a second.
TEST_F(NamedInterfacesOnTestBed, AWidgetWithOnFtdiUncheckedSleepsAndStillNoticesAnUnplug)
{
    bed.attach("EN055555", "DMX USB PRO");
    UsbOutputs outputs({{"EN055555", UsbKind::Pro, 1}}, 40, bedDriver(bed), say());
    const auto levels = frame(1);
    feed(outputs, levels, 700ms);
    ASSERT_TRUE(outputs.outputs()[0]->open());
    const std::size_t writes = bed.writes().size();

    const double cpuBefore = currentProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    for (const auto end = Clock::now() + 1s; Clock::now() < end; std::this_thread::sleep_for(20ms))
        outputs.handOver(levels.data(), false);
    const double cpu = currentProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    EXPECT_LT(cpu, 0.25 * wall) << "the process spent " << cpu << " s of CPU in " << wall << " s";
    EXPECT_EQ(bed.writes().size(), writes) << "nothing is written while \"on FTDI\" is unchecked";

    bed.detach("EN055555");
    const auto unplugged = Clock::now();
    while (outputs.outputs()[0]->open() && Clock::now() < unplugged + 3s) {
        outputs.handOver(levels.data(), false);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(outputs.outputs()[0]->open()) << "an unplugged widget shows as open";
    EXPECT_LE(Clock::now() - unplugged, 1500ms);
    EXPECT_EQ(said("USB EN055555 (pro, universe 1) is lost; looking for it by its serial number"), 1u);
    outputs.stop();
}

}  // namespace

// Each output counts the driver's writes to its interface and those that failed, whatever its
// kind: the first attached interface's stream, and a widget named by its serial number, which
// a failed write sends to open it again.
TEST_F(NamedInterfacesOnTestBed, EachInterfaceCountsTheWritesToItAndThoseThatFailed)
{
    bed.attach("FT000001");
    bed.attach("EN055555", "DMX USB PRO");
    bed.actAsWidget("EN055555");
    for (const UsbInterfaceSetting& setting : {FirstAttachedInterface, UsbInterfaceSetting{"EN055555", UsbKind::Pro, 1}}) {
        SCOPED_TRACE(setting.serial.empty() ? "the first attached interface" : setting.serial);
        bed.clearRecords();
        UsbOutputs outputs({setting}, 40, bedDriver(bed), say());
        feed(outputs, frame(1), 300ms);
        bed.fail(Call::Write, ftdi::IoError, 3);
        feed(outputs, frame(2), 300ms);
        outputs.stop();
        std::uint64_t failed = 0;
        for (const auto& r : bed.calls())
            failed += r.call == Call::Write && r.status != ftdi::Ok;
        ASSERT_EQ(failed, 3u);
        const UsbWriteCounts counts = outputs.outputs().at(0)->writeCounts();
        EXPECT_GT(counts.writes, counts.failures);
        EXPECT_EQ(counts.writes, bed.count(Call::Write));
        EXPECT_EQ(counts.failures, 3u);
    }
}
