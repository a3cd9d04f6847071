// The main window: its controls, timers and every event handler, and the order of start-up and
// shutdown, which call into the composition root (app/bridge.h) that the program's entry builds.
// Everything here runs on the GUI thread, but WriteLog, which the log thread calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/bridge.h"
#include "app/outputsDialog.h"
#include "log/logThreadUnit.h"
#include "output/usbDeviceArea.h"
#include "platform/ui/ui.h"

class TmainForm : public ui::Form, public TLogThreadCallback {
public:
    // Builds the controls and timers (which start), then raises FormCreate. `root` outlives it.
    explicit TmainForm(Bridge& root);
    ~TmainForm() override;  // raises FormDestroy

    Bridge& Root;

    // Controls, all created by the constructor and touched only on the GUI thread.
    ui::GroupBox grpOutputDevice;
    ui::Label LabelUsbPresent;
    ui::Label LabelUSBserial1;
    ui::Label LabelUSBserial2;
    ui::CheckBox CheckBoxFTDI;
    ui::Shape shpFtdi;
    ui::CheckBox CheckBoxMap3D;
    ui::GroupBox grpConnectData;
    ui::Label LabelServer;
    ui::Label LabelStatusTCP;
    ui::Label LabelPortLabel;
    ui::Edit EditPortTCP;
    ui::Button btnTCP;
    ui::Label Labeludp;
    ui::Label LabelStatusUDP;
    ui::Label Label3;
    ui::Edit EditClientUDP;
    ui::Button btnUDP;
    ui::Label LabelAdrHost;
    ui::Label LabelAddrHosts;
    ui::Label Label2;
    ui::Edit EditServerPort;
    ui::CheckBox CheckBoxMoreInfo;
    ui::Shape Shape1;
    ui::Label LabelStream1;
    ui::CheckBox logCheckBox;
    ui::Shape Shape2;
    ui::Label LabelStream2;
    ui::Memo logMemo;

    ui::Timer tmrOUT;
    ui::Timer TimerTest;
    ui::Timer statusTimer;

    void FormCreate(void* Sender);
    void FormShow(void* Sender);
    void FormDestroy(void* Sender);
    static std::string GetLocalAddress();
    void CheckBoxMoreInfoClick(void* Sender);
    void logCheckBoxClick(void* Sender);

    // The output tick: the device area shows the outputs' last listings, the root takes the
    // frame and feeds the outputs, the preview follows.
    void tmrOUTTimer(void* Sender);

    // USB interface: the device area's labels and indicator from the listings of the outputs
    // (Root.Outputs()->usbArea()), where one was made since the last call. GUI thread.
    void ShowUsbArea(const UsbDeviceArea& area);

    // Channel monitor
    void TimerTestTimer(void* Sender);
    // Listener status
    void statusTimerTimer(void* Sender);

    void btnTCPClick(void* Sender);
    void btnUDPClick(void* Sender);
    // Shows the error box of each listener start that failed since the last call, TCP first.
    void ShowListenerErrors();

    // Log thread callback: hands the block to the GUI thread without waiting.
    void WriteLog(const std::string& text) override;

    // The Outputs dialog, opened from the window's context menu, by Ctrl+O and from the system
    // menu where there is one; made when it first opens. It shows the status and the attached
    // interfaces of the root's outputs and its status page, and OnOutputsApply hands what its OK
    // and Apply give to the root; without outputs it shows nothing and applies nothing. GUI
    // thread.
    OutputsDialogSources OutputsSources;
    BridgeOptions OutputsOptions;  // what the dialog opens with; OK and Apply set it
    std::function<void(const BridgeOptions&)> OnOutputsApply;
    void OpenOutputsDialog();
    // How to open it, on standard error at start: the window's log starts empty and takes lines
    // only while "Wiev Log" is checked, which it never is at start.
    static constexpr char OutputsHint[] =
        "Outputs: right-click the window, or press Ctrl+O, to set up the network and USB outputs";
    std::unique_ptr<OutputsDialog> dlgOutputs;

private:
    std::uint64_t usbAreaShown_ = 0;  // the last listing ShowUsbArea showed; GUI thread
};

// The first 16 channel values from `channels` in decimal, each followed by a space.
std::string ChannelText(const std::uint8_t* channels);
// The swatch colour of a universe: red, green and blue from its first three channels.
ui::Color SwatchColor(const std::uint8_t* channels);

