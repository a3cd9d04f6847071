#include <string>

#include "../support/loopbackPeer.h"
#include "windowFixture.h"

namespace {

constexpr ui::Color Green = 0x008000;
constexpr ui::Color Red = 0x0000FF;

class ListenerStatus : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->EditPortTCP.setText(std::to_string(loopback::freeTcpPort()));
        form->EditClientUDP.setText(std::to_string(loopback::freeUdpPort()));
    }
    void expectState(ui::Label& status, ui::Button& toggle, bool enabled)
    {
        EXPECT_EQ(status.caption(), enabled ? "Enabled" : "Disabled");
        EXPECT_EQ(status.fontColor(), enabled ? Green : Red);
        EXPECT_EQ(toggle.caption(), enabled ? "Disable" : "Enable");
    }
};

TEST_F(ListenerStatus, FollowsTheListenersAndTheirToggles)
{
    form->statusTimerTimer(form.get());  // before the window is shown: both inactive
    expectState(form->LabelStatusTCP, form->btnTCP, false);
    expectState(form->LabelStatusUDP, form->btnUDP, false);

    form->FormShow(form.get());
    form->statusTimerTimer(form.get());
    expectState(form->LabelStatusTCP, form->btnTCP, true);
    expectState(form->LabelStatusUDP, form->btnUDP, true);

    form->btnTCPClick(form.get());
    form->statusTimerTimer(form.get());
    expectState(form->LabelStatusTCP, form->btnTCP, false);
    expectState(form->LabelStatusUDP, form->btnUDP, true);

    form->btnUDPClick(form.get());
    form->btnTCPClick(form.get());
    form->statusTimerTimer(form.get());
    expectState(form->LabelStatusTCP, form->btnTCP, true);
    expectState(form->LabelStatusUDP, form->btnUDP, false);
}

TEST_F(ListenerStatus, WritesALabelOnlyWhenItsStateChanged)
{
    form->FormShow(form.get());
    form->statusTimerTimer(form.get());
    form->LabelStatusTCP.setFontColor(0x123456);
    form->btnTCP.setCaption("x");
    form->statusTimerTimer(form.get());
    EXPECT_EQ(form->LabelStatusTCP.fontColor(), 0x123456u);
    EXPECT_EQ(form->btnTCP.caption(), "x");
}

TEST_F(ListenerStatus, TheTimerShowsTheStateWithinASecond)
{
    form->FormShow(form.get());
    EXPECT_TRUE(pumpUntil([&] { return form->LabelStatusUDP.caption() == "Enabled"; }));
    EXPECT_EQ(form->LabelStatusTCP.caption(), "Enabled");
}

}  // namespace
