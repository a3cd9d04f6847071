// The listeners' status labels and their (hidden) toggle buttons.
#include "app/mainUnit.h"

namespace {

constexpr ui::Color Green = 0x008000;
constexpr ui::Color Red = 0x0000FF;

// Writes the label only when the state has changed, so the window is not repainted each second.
void showListenerState(bool active, ui::Label& status, ui::Button& toggle)
{
    const char* text = active ? "Enabled" : "Disabled";
    if (status.caption() == text)
        return;
    status.setCaption(text);
    status.setFontColor(active ? Green : Red);
    toggle.setCaption(active ? "Disable" : "Enable");
}

}  // namespace

void TmainForm::statusTimerTimer(void*)
{
    showListenerState(fTCPServer.active(), LabelStatusTCP, btnTCP);
    showListenerState(fUDPServer.active(), LabelStatusUDP, btnUDP);
}

void TmainForm::btnTCPClick(void*)
{
    if (fTCPServer.active())
        fTCPServer.deactivate();
    else
        StartTcpListen();
}

void TmainForm::btnUDPClick(void*)
{
    if (fUDPServer.active())
        fUDPServer.deactivate();
    else
        StartUdpListen();
}
