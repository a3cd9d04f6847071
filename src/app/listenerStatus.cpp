// The listeners' status labels and their (hidden) toggle buttons.
#include <cstdio>
#include <utility>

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
    RetryListeners();  // a listener that binds now shows "Enabled" in this same run
    showListenerState(fTCPServer.active(), LabelStatusTCP, btnTCP);
    showListenerState(fUDPServer.active(), LabelStatusUDP, btnUDP);
}

void TmainForm::btnTCPClick(void*)
{
    tcpRetry_ = {};  // switched off, or started afresh
    if (fTCPServer.active()) {
        fTCPServer.deactivate();
    } else {
        StartTcpListen();
        ShowListenerErrors();
    }
}

void TmainForm::btnUDPClick(void*)
{
    udpRetry_ = {};
    if (fUDPServer.active()) {
        fUDPServer.deactivate();
    } else {
        StartUdpListen();
        ShowListenerErrors();
    }
}

void TmainForm::NoteListenerStart(ListenerRetry& retry, bool started, const std::string& what,
                                  const std::string& error)
{
    if (started) {
        retry = {};  // a box not yet shown would now tell something untrue
        return;
    }
    if (retry.retrying)
        return;  // a retry that failed again: already said
    // Also for a start without a screen, where nobody sees the box.
    std::fprintf(stderr, "%s: %s\n", what.c_str(), error.c_str());
    retry.retrying = true;
    retry.unshownError = error;
}

void TmainForm::RetryListeners()
{
    if (tcpRetry_.retrying)
        StartTcpListen();
    if (udpRetry_.retrying)
        StartUdpListen();
}

void TmainForm::ShowListenerErrors()
{
    // Taken before the box opens: the box runs the status monitor, which may start again.
    for (ListenerRetry* retry : {&tcpRetry_, &udpRetry_}) {
        const std::string error = std::exchange(retry->unshownError, {});
        if (!error.empty())
            ui::showError(error);
    }
}
