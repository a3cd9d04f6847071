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
    Root.RetryListeners();  // a listener that binds now shows "Enabled" in this same run
    showListenerState(Root.Tcp.fTCPServer.active(), LabelStatusTCP, btnTCP);
    showListenerState(Root.Udp.fUDPServer.active(), LabelStatusUDP, btnUDP);
}

void TmainForm::btnTCPClick(void*)
{
    TcpReceiver& tcp = Root.Tcp;
    tcp.Retry.Forget();  // switched off, or started afresh
    if (tcp.fTCPServer.active()) {
        tcp.fTCPServer.deactivate();
    } else {
        tcp.StartTcpListen(EditPortTCP.text());
        ShowListenerErrors();
    }
}

void TmainForm::btnUDPClick(void*)
{
    UdpReceiver& udp = Root.Udp;
    udp.Retry.Forget();
    if (udp.fUDPServer.active()) {
        udp.fUDPServer.deactivate();
    } else {
        udp.StartUdpListen(EditClientUDP.text(), EditServerPort.text());
        ShowListenerErrors();
    }
}

void TmainForm::ShowListenerErrors()
{
    // Taken before the box opens: the box runs the status monitor, which may start again.
    for (ListenerRetry* retry : {&Root.Tcp.Retry, &Root.Udp.Retry}) {
        const std::string error = retry->TakeUnshownError();
        if (!error.empty())
            ui::showError(error);
    }
}
