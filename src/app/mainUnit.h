// The main window: its controls, timers, start-up and shutdown, and every event handler.
// Methods that belong to a subsystem are defined in that subsystem's folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/outputsDialog.h"
#include "intake/showPlayers.h"
#include "log/logThreadUnit.h"
#include "output/usbDeviceArea.h"
#include "platform/net/tcpServer.h"
#include "platform/net/udp.h"
#include "platform/ui/ui.h"

// The frame store. InputBuffer and InputCount are guarded by mainForm->FrameLock; any thread
// that stores a frame holds it. DmxFrame is the current frame: GUI thread only, no lock.
constexpr int InputCapacity = 1052;
constexpr int DmxFrameSize = 1053;
extern std::uint8_t InputBuffer[InputCapacity];
extern std::int32_t InputCount;
extern std::uint8_t DmxFrame[DmxFrameSize];

class OutputsControl;
class StatusBoard;

class TmainForm : public ui::Form, public TLogThreadCallback {
public:
    TmainForm();  // builds the controls and timers (which start), then raises FormCreate
    ~TmainForm() override;  // raises FormDestroy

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

    // Owned; created by FormCreate, freed by FormDestroy. The pointer is read by AddToLog on
    // any thread, so it is atomic.
    std::atomic<TLogThread*> LogThread{nullptr};
    // Guards InputBuffer and InputCount, and nothing else: held only for a test or a copy.
    std::mutex FrameLock;

    void FormCreate(void* Sender);
    void FormShow(void* Sender);
    void FormDestroy(void* Sender);
    static std::string GetLocalAddress();
    void CheckBoxMoreInfoClick(void* Sender);
    void logCheckBoxClick(void* Sender);
    void AddToLog(const std::string& message);  // any thread

    // Frame store and output tick
    void tmrOUTTimer(void* Sender);
    // The network DMX outputs and the USB interfaces named, which the tick hands each current
    // frame to. Owned by the program's entry; GUI thread.
    OutputsControl* Outputs = nullptr;
    bool FrameIsValid();  // FrameLock held, InputCount > 0
    // The status page (--http), which the tick hands each new current frame to; null without it.
    // Owned by the program's entry; GUI thread.
    StatusBoard* Status = nullptr;

    // USB interface: the device area's labels and indicator from the listings of the outputs
    // (Outputs->usbArea()), where one was made since the last call. GUI thread.
    void ShowUsbArea(const UsbDeviceArea& area);

    // Channel monitor
    void TimerTestTimer(void* Sender);
    // Listener status
    void statusTimerTimer(void* Sender);

    // Network intake. GUI thread, except fTCPServerAccept, which runs on a connection's worker.
    void StartTcpListen();
    void fTCPServerAccept(net::TcpConnection& connection);
    void StartUdpListen();
    void fUDPServerUDPRead(const std::uint8_t* bytes, std::size_t size, const std::string& peerAddress);
    void btnTCPClick(void* Sender);
    void btnUDPClick(void* Sender);
    // Shows the error box of each listener start that failed since the last call, TCP first.
    void ShowListenerErrors();

    // What each show player has sent, for the status page; the receivers' threads count.
    ShowPlayerTally ShowPlayers;

    // UDP receiver state, GUI thread only.
    std::int64_t LastStamp = 0;       // stamp of the last datagram accepted
    std::int32_t UdpReplyPort = 20002;

    // Listeners and the acknowledgement sender. Started, stopped and read on the GUI thread;
    // declared after FrameLock and LogThread so that they go first.
    net::TcpServer fTCPServer{[this](net::TcpConnection& c) { fTCPServerAccept(c); }};
    net::UdpServer fUDPServer{
        [this](const std::uint8_t* bytes, std::size_t size, const std::string& peer) {
            fUDPServerUDPRead(bytes, size, peer);
        },
        // The GUI thread always comes to run it: deactivation keeps running pending sends.
        [](std::function<void()> fn) { ui::Application::instance().send(std::move(fn), [] { return false; }); },
        [] { ui::Application::instance().runPendingSends(); }};
    net::UdpClient fUDPClient;

    // Shared-memory output for the 3D preview (state in output/sharedMemoryOutput.h)
    void FileMappingToON();
    void SendTo3D();
    void FileMappingToOFF();

    // Log thread callback: hands the block to the GUI thread without waiting.
    void WriteLog(const std::string& text) override;

    // The Outputs dialog, opened from the window's context menu, by Ctrl+O and from the system
    // menu where there is one; made when it first opens. What it shows, and what becomes of the
    // options it gives, are the owner's. GUI thread.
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
    // Mirrors of control state that other threads read (AddToLog); written on the GUI thread.
    std::atomic<bool> logEnabled_{false};

    // A listener whose start could not bind, GUI thread only. The status monitor starts it
    // again once a second until it binds or is switched off, without a word; the failure of
    // the start itself goes to standard error at once and into the error box once.
    struct ListenerRetry {
        bool retrying = false;
        std::string unshownError;  // waits for ShowListenerErrors
    };
    std::uint64_t usbAreaShown_ = 0;  // the last listing ShowUsbArea showed; GUI thread
    ListenerRetry tcpRetry_;
    ListenerRetry udpRetry_;
    // After an attempt to start the listener named `what` ("TCP port 20000"): notes the failure
    // of a first attempt, or the end of retrying once it succeeded.
    static void NoteListenerStart(ListenerRetry& retry, bool started, const std::string& what,
                                  const std::string& error);
    void RetryListeners();
};

extern TmainForm* mainForm;

// The first 16 channel values from `channels` in decimal, each followed by a space.
std::string ChannelText(const std::uint8_t* channels);
// The swatch colour of a universe: red, green and blue from its first three channels.
ui::Color SwatchColor(const std::uint8_t* channels);

