// The widget messages and the Open DMX frame, byte for byte, and the schedule of Open frames.
#include "output/openDmxFrame.h"
#include "output/usbKind.h"
#include "output/widgetLevels.h"
#include "output/widgetMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 512> rampLevels()
{
    std::array<std::uint8_t, 512> levels;
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 7 + 1);
    levels[0] = 0x7E;  // framing bytes among the levels are carried as they are
    levels[511] = 0xE7;
    return levels;
}

}  // namespace

TEST(WidgetMessage, Label6CarriesStartCodeZeroAndTheLevels)
{
    const auto levels = rampLevels();
    std::array<std::uint8_t, widget::DmxMessageSize> out;
    out.fill(0xAA);
    widget::EncodeDmxMessage(levels, out);
    EXPECT_EQ(out.size(), 518u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x7E, 6, 0x01, 0x02, 0x00}));  // 513 bytes of data
    EXPECT_EQ(Bytes(out.begin() + 5, out.end() - 1), Bytes(levels.begin(), levels.end()));
    EXPECT_EQ(out.back(), 0xE7);
}

TEST(WidgetMessage, QuestionsAtOpen)
{
    const auto serial = widget::SerialRequest();
    const auto parameters = widget::ParametersRequest();
    EXPECT_EQ(Bytes(serial.begin(), serial.end()), (Bytes{0x7E, 10, 0, 0, 0xE7}));
    EXPECT_EQ(Bytes(parameters.begin(), parameters.end()), (Bytes{0x7E, 3, 2, 0, 0, 0, 0xE7}));
}

TEST(WidgetMessage, FindsAnswersAmongOtherBytes)
{
    struct Case {
        Bytes bytes;
        std::uint8_t label;
        std::optional<Bytes> data;
    };
    const Case cases[] = {
        {{0x7E, 10, 4, 0, 0x78, 0x56, 0x34, 0x12, 0xE7}, 10, Bytes{0x78, 0x56, 0x34, 0x12}},
        {{0x00, 0x7E, 0x7E, 10, 4, 0, 1, 2, 3, 4, 0xE7}, 10, Bytes{1, 2, 3, 4}},        // noise first
        {{0x7E, 5, 1, 0, 9, 0xE7, 0x7E, 3, 5, 0, 4, 1, 9, 1, 40, 0xE7}, 3, Bytes{4, 1, 9, 1, 40}},
        {{0x7E, 10, 4, 0, 1, 2, 3, 4}, 10, std::nullopt},                                 // cut short
        {{0x7E, 10, 4, 0, 1, 2, 3, 4, 0x00}, 10, std::nullopt},                           // wrong end
        {{0x7E, 10, 0xFF, 0xFF, 0xE7}, 10, std::nullopt},                                 // length past the end
        {{0x7E, 3, 0, 0, 0xE7}, 10, std::nullopt},                                        // another label
        {{}, 10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widget::FindMessage(c.bytes, c.label), c.data);
}

TEST(WidgetMessage, ReadsTheParametersAndTheSerial)
{
    const auto parameters = widget::ReadParameters(Bytes{4, 1, 9, 1, 40});
    ASSERT_TRUE(parameters);
    EXPECT_EQ(widget::ParametersText(*parameters),
              "firmware 1.4, break 96 us, mark-after-break 11 us, 40 frames/s");
    EXPECT_EQ(widget::ParametersText(*widget::ReadParameters(Bytes{0, 2, 14, 2, 0, 7, 7})),
              "firmware 2.0, break 149 us, mark-after-break 21 us, as fast as it can");
    EXPECT_FALSE(widget::ReadParameters(Bytes{4, 1, 9, 1}));
    EXPECT_EQ(widget::ReadSerial(Bytes{0x78, 0x56, 0x34, 0x12}), "12345678");
    EXPECT_FALSE(widget::ReadSerial(Bytes{1, 2, 3}));
}

TEST(OpenDmxFrame, StartCodeZeroThenTheLevelsInOneWrite)
{
    const auto levels = rampLevels();
    std::array<std::uint8_t, opendmx::FrameSize> frame;
    frame.fill(0xAA);
    opendmx::BuildFrame(levels, frame);
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.end()), Bytes(levels.begin(), levels.end()));
    EXPECT_EQ(opendmx::FrameWireTime, std::chrono::microseconds(22572));
}

TEST(OpenDmxFrame, PeriodStretchesOnlyWhileTheWireIsBusy)
{
    using namespace std::chrono;
    EXPECT_EQ(opendmx::FramePeriod(40), milliseconds(25));
    EXPECT_EQ(opendmx::FramePeriod(1), seconds(1));
    const steady_clock::time_point t0{};
    const auto period = opendmx::FramePeriod(40);
    // On schedule: one period after the planned time, wherever the wire ended before it.
    EXPECT_EQ(opendmx::NextBreak(t0, period, t0 + milliseconds(23)), t0 + milliseconds(25));
    // Still on the wire: from the wire's end, and no burst of frames afterwards.
    EXPECT_EQ(opendmx::NextBreak(t0, period, t0 + milliseconds(27)), t0 + milliseconds(27));
}

TEST(UsbKind, NamesAndWhatDescriptionsSuggest)
{
    for (const UsbKind kind : {UsbKind::Lumeto, UsbKind::Pro, UsbKind::Open})
        EXPECT_EQ(UsbKindNamed(UsbKindName(kind)), kind);
    EXPECT_FALSE(UsbKindNamed("Pro"));
    EXPECT_EQ(SuggestedUsbKind("DMX USB PRO"), UsbKind::Pro);
    EXPECT_EQ(SuggestedUsbKind("ultraDMX Micro"), UsbKind::Pro);
    EXPECT_EQ(SuggestedUsbKind("Open DMX USB"), UsbKind::Open);
    EXPECT_EQ(SuggestedUsbKind("ultraDMX Pro"), UsbKind::Dual);
    EXPECT_EQ(SuggestedUsbKind("DMXking ultraDMX2 PRO"), UsbKind::Dual);
    EXPECT_EQ(UsbKindNamed("dual"), UsbKind::Dual);
    EXPECT_FALSE(SuggestedUsbKind("FT232R USB UART"));
    EXPECT_EQ(UsbListText({}), "no FTDI interface attached\n");
    EXPECT_EQ(UsbListText({{"EN123456", "DMX USB PRO"}, {"", "FT232R USB UART"}, {"B1", "Open DMX\nUSB"}}),
              "0  EN123456  \"DMX USB PRO\"  looks like: pro\n"
              "1  (no serial)  \"FT232R USB UART\"\n"
              "2  B1  \"Open DMX?USB\"  looks like: open\n");
}

TEST(WidgetLevels, DueAtOpenOnChangeOnceASecondAndSoonAfterAFailedWrite)
{
    using namespace std::chrono_literals;
    using Clock = widget::LevelsDue::Clock;
    std::array<std::uint8_t, 512> a{};
    std::array<std::uint8_t, 512> b{};
    b[511] = 1;
    const Clock::time_point t0 = Clock::now();
    widget::LevelsDue due;
    EXPECT_TRUE(due.due(a, t0)) << "at open";
    due.sent(a, t0);
    EXPECT_FALSE(due.due(a, t0 + 999ms));
    EXPECT_TRUE(due.due(a, t0 + 1s)) << "keep-alive";
    EXPECT_TRUE(due.due(b, t0 + 1ms)) << "a change";
    EXPECT_EQ(due.next(), t0 + 1s);

    // A write of b that fails: b counts as not sent, and a repeat comes within 100 ms.
    due.failed(t0 + 10ms);
    EXPECT_TRUE(due.due(b, t0 + 11ms));
    EXPECT_EQ(due.next(), t0 + 110ms);
    EXPECT_TRUE(due.due(a, t0 + 110ms)) << "the same levels again after a failed keep-alive";
    due.sent(b, t0 + 20ms);
    EXPECT_FALSE(due.due(b, t0 + 500ms));
    EXPECT_EQ(due.next(), t0 + 20ms + 1s);
    due.force();
    EXPECT_TRUE(due.due(b, t0 + 21ms)) << "at a new open";
}

TEST(WidgetMessage, TwoOutputLabelsHaveTheLayoutOfLabel6)
{
    std::array<std::uint8_t, 512> levels{};
    levels[0] = 9;
    std::array<std::uint8_t, widget::DmxMessageSize> six{};
    std::array<std::uint8_t, widget::DmxMessageSize> hundredOne{};
    widget::EncodeDmxMessage(levels, six);
    widget::EncodeDmxMessage(levels, hundredOne, widget::SendDmxPort2Label);
    EXPECT_EQ(hundredOne[1], 101);
    hundredOne[1] = six[1];
    EXPECT_EQ(hundredOne, six);
}
