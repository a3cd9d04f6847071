#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/testHooks.h"
#include "windowFixture.h"

using MainWindow = WindowTest;

TEST_F(MainWindow, LoadsWithCaptionSizeAndPlace)
{
    EXPECT_EQ(form->caption(), "V");
    const ui::Bounds outer = form->outerBounds();
    EXPECT_EQ(outer.left, 300);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.width, 465);
    EXPECT_EQ(outer.height, 186);
    EXPECT_EQ(bridge->mainForm, form.get());
}

TEST_F(MainWindow, ControlsCarryTheirDesignTextsAndPlaces)
{
    struct Row {
        ui::Control& control;
        std::string text;
        ui::Bounds at;  // left, top, and for fixed-size controls width and height
    };
    const std::string streamText = "225 0 222 225 225 225 225 225 226 226 226 227 227 227 ";
    const std::vector<Row> rows = {
        {form->grpOutputDevice, form->grpOutputDevice.caption(), {8, 3, 169, 102}},
        {form->CheckBoxFTDI, "on FTDI", {8, 65, 65, 17}},
        {form->shpFtdi, "", {80, 64, 17, 17}},
        {form->CheckBoxMap3D, "on Map 3D", {8, 83, 97, 17}},
        {form->grpConnectData, form->grpConnectData.caption(), {184, 3, 257, 102}},
        {form->LabelServer, "TCP Listen:", {8, 16}},
        {form->LabelStatusTCP, "Disable", {8, 32}},
        {form->LabelPortLabel, "TCP port:", {8, 48}},
        {form->EditPortTCP, "20000", {8, 64, 73, 21}},
        {form->Labeludp, "UDP Listen:", {88, 16}},
        {form->LabelStatusUDP, "Disable", {88, 32}},
        {form->Label3, "UDP client port:", {88, 48}},
        {form->EditClientUDP, "20001", {88, 64, 73, 21}},
        {form->LabelAdrHost, "Addr This PC", {168, 16}},
        {form->Label2, "UDP server port:", {168, 48}},
        {form->EditServerPort, "20002", {168, 64, 73, 21}},
        {form->CheckBoxMoreInfo, "More Info", {8, 112, 73, 17}},
        {form->Shape1, "", {104, 112, 33, 13}},
        {form->LabelStream1, streamText, {144, 112}},
        {form->logCheckBox, "Wiev Log", {8, 128, 73, 17}},
        {form->Shape2, "", {104, 128, 33, 13}},
        {form->LabelStream2, streamText, {144, 128}},
        {form->logMemo, "", {8, 152, 417, 305}},
    };
    for (const Row& row : rows) {
        const ui::Bounds b = row.control.bounds();
        EXPECT_EQ(b.left, row.at.left) << row.text;
        EXPECT_EQ(b.top, row.at.top) << row.text;
        if (row.at.width) {
            EXPECT_EQ(b.width, row.at.width) << row.text;
            EXPECT_EQ(b.height, row.at.height) << row.text;
        }
        EXPECT_TRUE(row.control.visible()) << row.text;
        if (auto* label = dynamic_cast<ui::Label*>(&row.control)) {
            EXPECT_EQ(label->caption(), row.text);
        }
        if (auto* edit = dynamic_cast<ui::Edit*>(&row.control)) {
            EXPECT_EQ(edit->text(), row.text);
            EXPECT_TRUE(edit->readOnly());
        }
        if (auto* box = dynamic_cast<ui::CheckBox*>(&row.control)) {
            EXPECT_EQ(box->caption(), row.text);
        }
    }
    EXPECT_EQ(form->grpOutputDevice.caption(), "Output Devices ");
    EXPECT_EQ(form->grpConnectData.caption(), "Connect Data ");
    EXPECT_TRUE(form->CheckBoxFTDI.checked());
    EXPECT_TRUE(form->CheckBoxMap3D.checked());
    EXPECT_FALSE(form->CheckBoxMoreInfo.checked());
    EXPECT_FALSE(form->logCheckBox.checked());
    EXPECT_TRUE(form->logMemo.readOnly());
    EXPECT_TRUE(form->logMemo.lines().empty());
    for (ui::Button* button : {&form->btnTCP, &form->btnUDP}) {
        EXPECT_EQ(button->caption(), "Enable");
        EXPECT_FALSE(button->visible());
        EXPECT_FALSE(button->enabled());
    }
    EXPECT_EQ(form->LabelAdrHost.fontColor(), 0x0000FFu);
    EXPECT_EQ(form->LabelAddrHosts.fontColor(), 0x0000FFu);
}

TEST_F(MainWindow, DesignTextsFitTheirColumns)
{
    // The labels size themselves to their text; with the substitute font none may run into
    // the next column of its group box.
    for (ui::Label* label : {&form->LabelServer, &form->LabelPortLabel, &form->Labeludp, &form->Label3})
        EXPECT_LE(label->bounds().left + label->bounds().width, label->bounds().left + 80) << label->caption();
    for (ui::Label* label : {&form->LabelAdrHost, &form->Label2})
        EXPECT_LE(label->bounds().left + label->bounds().width, 257) << label->caption();
}

TEST_F(MainWindow, TheWidestChannelRowsFitTheWindow)
{
    // The rows that need the most room: every level at 255, and levels 101 to 116 (the 16th
    // was cut at the window's edge with a wider font).
    const int groupRight = form->grpConnectData.bounds().left + form->grpConnectData.bounds().width;
    auto& DmxFrame = bridge->Frames.DmxFrame;
    for (int first : {255, 101}) {
        for (int i = 0; i < 16; ++i) {
            DmxFrame[i] = static_cast<std::uint8_t>(first == 255 ? 255 : first + i);
            DmxFrame[512 + i] = DmxFrame[i];
        }
        form->TimerTestTimer(nullptr);
        for (ui::Label* row : {&form->LabelStream1, &form->LabelStream2}) {
            const ui::Bounds b = row->bounds();
            EXPECT_EQ(b.left, 144);
            EXPECT_LE(b.left + b.width, groupRight) << row->caption();
        }
    }
}

TEST_F(MainWindow, TimersRunFromLoadAtTheirIntervals)
{
    EXPECT_EQ(form->tmrOUT.interval(), 20);
    EXPECT_EQ(form->TimerTest.interval(), 333);
    EXPECT_EQ(form->statusTimer.interval(), 1000);
    for (ui::Timer* timer : {&form->tmrOUT, &form->TimerTest, &form->statusTimer})
        EXPECT_TRUE(timer->enabled());
}

TEST_F(MainWindow, AddressLabelShowsThisHostsAddressOrNothing)
{
    const std::string address = TmainForm::GetLocalAddress();
    EXPECT_EQ(form->LabelAddrHosts.caption(), address);
    if (!address.empty()) {
        int dots = 0;
        for (char c : address) {
            dots += c == '.';
            EXPECT_TRUE(c == '.' || (c >= '0' && c <= '9')) << address;
        }
        EXPECT_EQ(dots, 3);
    }
}

TEST_F(MainWindow, MoreInfoAndWievLogKeepEachOtherInStep)
{
    auto height = [&] { return form->outerBounds().height; };

    ui::click(form->logCheckBox);  // checks "More Info" too
    EXPECT_TRUE(form->CheckBoxMoreInfo.checked());
    EXPECT_EQ(height(), 512);

    form->setHeight(300);  // the user resizes; checking again restores 512
    ui::click(form->logCheckBox);
    ui::click(form->logCheckBox);
    EXPECT_EQ(height(), 512);

    ui::click(form->logCheckBox);  // unchecking changes neither height nor "More Info"
    EXPECT_FALSE(form->logCheckBox.checked());
    EXPECT_TRUE(form->CheckBoxMoreInfo.checked());
    EXPECT_EQ(height(), 512);

    ui::click(form->logCheckBox);
    ui::click(form->CheckBoxMoreInfo);  // collapsing switches logging off
    EXPECT_FALSE(form->CheckBoxMoreInfo.checked());
    EXPECT_FALSE(form->logCheckBox.checked());
    EXPECT_EQ(height(), 185);

    ui::click(form->CheckBoxMoreInfo);
    EXPECT_EQ(height(), 512);
    EXPECT_FALSE(form->logCheckBox.checked());
}

TEST_F(MainWindow, AddToLogOnlyWhileWievLogIsChecked)
{
    bridge->Log.AddToLog("dropped");
    pumpFor(std::chrono::milliseconds(600));
    EXPECT_TRUE(form->logMemo.lines().empty());

    ui::click(form->logCheckBox);
    std::thread reporter([&] { bridge->Log.AddToLog("Recieved data"); });
    reporter.join();
    ASSERT_TRUE(pumpUntil([&] { return !form->logMemo.lines().empty(); }));
    const auto lines = form->logMemo.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 23 + 2 + 13u);
    EXPECT_TRUE(lines[0].ends_with(": Recieved data")) << lines[0];

    // Queued just before unchecking: still shown at the next pass.
    bridge->Log.AddToLog("a\r\nb");
    ui::click(form->logCheckBox);
    bridge->Log.AddToLog("after");
    ASSERT_TRUE(pumpUntil([&] { return form->logMemo.lines().size() == 3; }));
    pumpFor(std::chrono::milliseconds(400));
    const auto all = form->logMemo.lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[1].ends_with(": a"));
    EXPECT_EQ(all[2], "b");  // a message with CR LF: only its first line has a stamp
}

TEST_F(MainWindow, ChannelMonitorShowsFirstSixteenChannelsAndSwatches)
{
    auto& DmxFrame = bridge->Frames.DmxFrame;
    std::fill(std::begin(DmxFrame), std::end(DmxFrame), 0);
    form->TimerTestTimer(nullptr);
    EXPECT_EQ(form->LabelStream1.caption(), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(form->Shape1.brushColor(), 0u);

    DmxFrame[0] = 255;
    DmxFrame[1] = 128;
    DmxFrame[16] = 77;  // beyond the first 16: never shown
    for (int i = 512; i < 528; ++i)
        DmxFrame[i] = 255;
    DmxFrame[515] = 1;  // channel 4 never affects a swatch
    form->TimerTestTimer(nullptr);
    EXPECT_EQ(form->LabelStream1.caption(), "255 128 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(form->Shape1.brushColor(), 0x0080FFu);  // orange
    EXPECT_EQ(form->LabelStream2.caption().size(), 64u - 2u);
    EXPECT_EQ(form->Shape2.brushColor(), 0xFFFFFFu);
}

TEST_F(MainWindow, RunningTicksTakeAFrameStoredFromAnotherThread)
{
    auto& DmxFrame = bridge->Frames.DmxFrame;
    std::vector<std::uint8_t> f(1025);
    for (std::size_t i = 0; i < 1024; ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + 3);
    f[1024] = FrameSum(f.data(), 1024);
    std::thread sender([&] { bridge->Frames.StoreFrame(f.data(), static_cast<std::int32_t>(f.size())); });
    sender.join();
    ASSERT_TRUE(pumpUntil([&] { return DmxFrame[1] == 10; }));
    EXPECT_TRUE(std::equal(f.begin(), f.end() - 1, DmxFrame));
}

TEST(ChannelText, SixteenNumbersEachFollowedByASpace)
{
    std::uint8_t all255[16];
    std::fill(std::begin(all255), std::end(all255), 255);
    EXPECT_EQ(ChannelText(all255).size(), 64u);
    EXPECT_EQ(SwatchColor(all255), 0xFFFFFFu);
}
