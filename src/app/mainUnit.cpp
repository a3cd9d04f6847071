#include "app/mainUnit.h"

#include "app/outputsControl.h"
#include "app/statusBoard.h"
#include "platform/sys/hostAddress.h"

namespace {
constexpr int ExpandedHeight = 512;
constexpr int CollapsedHeight = 185;  // one less than the design height
constexpr ui::Color Red = 0x0000FF;
constexpr ui::Color NoDeviceColor = 0x0000FF;    // red
constexpr ui::Color OneDeviceColor = 0x00FF00;   // lime
constexpr ui::Color TwoDevicesColor = 0xFF0000;  // blue
}  // namespace

TmainForm::TmainForm(Bridge& root)
    : Root(root),
      grpOutputDevice(*this, {8, 3, 169, 102}, "Output Devices "),
      LabelUsbPresent(grpOutputDevice, {8, 16, 48, 13}, "????????"),
      LabelUSBserial1(grpOutputDevice, {8, 32, 48, 13}, "????????"),
      LabelUSBserial2(grpOutputDevice, {8, 48, 48, 13}, "????????"),
      CheckBoxFTDI(grpOutputDevice, {8, 65, 65, 17}, "on FTDI", true),
      shpFtdi(grpOutputDevice, {80, 64, 17, 17}),
      CheckBoxMap3D(grpOutputDevice, {8, 83, 97, 17}, "on Map 3D", true),
      grpConnectData(*this, {184, 3, 257, 102}, "Connect Data "),
      LabelServer(grpConnectData, {8, 16, 55, 13}, "TCP Listen:"),
      LabelStatusTCP(grpConnectData, {8, 32, 35, 13}, "Disable"),
      LabelPortLabel(grpConnectData, {8, 48, 45, 13}, "TCP port:"),
      EditPortTCP(grpConnectData, {8, 64, 73, 21}, "20000"),
      btnTCP(grpConnectData, {8, 88, 75, 9}, "Enable"),
      Labeludp(grpConnectData, {88, 16, 57, 13}, "UDP Listen:"),
      LabelStatusUDP(grpConnectData, {88, 32, 35, 13}, "Disable"),
      Label3(grpConnectData, {88, 48, 75, 13}, "UDP client port:"),
      EditClientUDP(grpConnectData, {88, 64, 73, 21}, "20001"),
      btnUDP(grpConnectData, {88, 88, 75, 9}, "Enable"),
      LabelAdrHost(grpConnectData, {168, 16, 62, 13}, "Addr This PC"),
      LabelAddrHosts(grpConnectData, {168, 32, 33, 13}, "0.0.0.0"),
      Label2(grpConnectData, {168, 48, 79, 13}, "UDP server port:"),
      EditServerPort(grpConnectData, {168, 64, 73, 21}, "20002"),
      CheckBoxMoreInfo(*this, {8, 112, 73, 17}, "More Info", false),
      Shape1(*this, {104, 112, 33, 13}),
      LabelStream1(*this, {144, 112, 282, 13}, "225 0 222 225 225 225 225 225 226 226 226 227 227 227 "),
      logCheckBox(*this, {8, 128, 73, 17}, "Wiev Log", false),
      Shape2(*this, {104, 128, 33, 13}),
      LabelStream2(*this, {144, 128, 282, 13}, "225 0 222 225 225 225 225 225 226 226 226 227 227 227 "),
      logMemo(*this, {8, 152, 417, 305}),
      tmrOUT(20, true),
      TimerTest(333),
      statusTimer(1000)
{
    Root.mainForm = this;
    setCaption("V");
    setOuterBounds({0, 0, 465, 186});
    for (ui::Edit* edit : {&EditPortTCP, &EditClientUDP, &EditServerPort})
        edit->setReadOnly(true);
    for (ui::Button* button : {&btnTCP, &btnUDP}) {
        button->setVisible(false);
        button->setEnabled(false);
    }
    LabelAdrHost.setFontColor(Red);
    LabelAddrHosts.setFontColor(Red);
    logMemo.setReadOnly(true);
    setTabOrder({&logMemo, &logCheckBox, &grpOutputDevice, &CheckBoxFTDI, &CheckBoxMap3D, &grpConnectData,
                 &EditPortTCP, &btnTCP, &EditClientUDP, &btnUDP, &EditServerPort, &CheckBoxMoreInfo});

    CheckBoxMoreInfo.onClick([this] { CheckBoxMoreInfoClick(this); });
    logCheckBox.onClick([this] { logCheckBoxClick(this); });
    tmrOUT.onTimer([this] { tmrOUTTimer(this); });
    TimerTest.onTimer([this] { TimerTestTimer(this); });
    statusTimer.onTimer([this] { statusTimerTimer(this); });
    btnTCP.onClick([this] { btnTCPClick(this); });
    btnUDP.onClick([this] { btnUDPClick(this); });
    onShow([this] { FormShow(this); });
    const ui::MenuItem outputs{"Outputs...", "Ctrl+O", [this] { OpenOutputsDialog(); }};
    setContextMenu({outputs});
    addSystemMenuItem(outputs);
    OutputsSources.status = [this] { return Root.Outputs() ? Root.Outputs()->status() : OutputsStatus{}; };
    OutputsSources.attachedUsb = [this] {
        return Root.Outputs() ? Root.Outputs()->attachedUsb() : std::vector<ListedUsbInterface>{};
    };
    OutputsSources.statusPage = [this] {
        return Root.Status() ? StatusPageInfo{Root.Status()->pageUrl(), Root.Status()->token()} : StatusPageInfo{};
    };
    OutputsSources.showPlayers = [this] { return Root.Gate.List(Root.ShowPlayers.counts(ShowPlayerTally::Clock::now())); };
    OnOutputsApply = [this](const BridgeOptions& options) { Root.ApplyOptions(options); };

    FormCreate(this);
}

TmainForm::~TmainForm()
{
    FormDestroy(this);
    Root.mainForm = nullptr;
}

void TmainForm::FormCreate(void*)
{
    // The tick can already run here: a message box below dispatches timer events. FrameLock,
    // the root's, exists already.
    LabelAddrHosts.setCaption(GetLocalAddress());
    Root.Log.StartLogThread(*this);
    // The USB interface is found, opened and listed on its output's thread, which the outputs'
    // control starts; its listings reach the device area through ShowUsbArea.
    // The preview's messages, shown as they happened; it writes only once they are closed.
    for (const std::string& failure : Root.Preview.FileMappingToON())
        ui::showMessage(failure);
    Root.Preview.MapReady = true;
    LabelUSBserial1.setCaption("Demo mode");
    LabelUSBserial2.setCaption("Device 2 is OFF ");
    setPosition(300, 100);
}

void TmainForm::FormShow(void*)
{
    // Both listeners start before any error box opens, so one busy port never holds up the other.
    Root.Tcp.StartTcpListen(EditPortTCP.text());
    Root.Udp.StartUdpListen(EditClientUDP.text(), EditServerPort.text());
    ShowListenerErrors();
}

void TmainForm::FormDestroy(void*)
{
    tmrOUT.setEnabled(false);
    Root.Preview.MapReady = false;
    Root.Preview.FileMappingToOFF();  // the USB interface was closed with the outputs before
    logCheckBox.setChecked(false);
    Root.Tcp.Retry.Forget();
    Root.Udp.Retry.Forget();
    Root.Tcp.fTCPServer.deactivate();
    Root.Udp.fUDPServer.deactivate();  // runs a datagram being handed over, then no handler runs any more
    // Connections still open end here, while FrameLock is free (a worker may wait to store).
    Root.Tcp.fTCPServer.closeAll();
    // From here no receiver can store a frame; the mutex itself goes with the root.
    Root.Frames.FrameLock.lock();
    Root.Log.StopLogThread();
    Root.Frames.FrameLock.unlock();
}

std::string TmainForm::GetLocalAddress()
{
    std::string name;
    std::string address;
    if (sys::hostName(name) && sys::firstIPv4Address(name, address))
        return address;
    return {};
}

void TmainForm::CheckBoxMoreInfoClick(void*)
{
    if (CheckBoxMoreInfo.checked()) {
        setHeight(ExpandedHeight);
    } else {
        logCheckBox.setChecked(false);
        setHeight(CollapsedHeight);
    }
}

void TmainForm::logCheckBoxClick(void*)
{
    Root.Log.SetLogEnabled(logCheckBox.checked());
    if (logCheckBox.checked()) {
        CheckBoxMoreInfo.setChecked(true);
        setHeight(ExpandedHeight);
    }
}

void TmainForm::ShowUsbArea(const UsbDeviceArea& area)
{
    if (area.listings == usbAreaShown_)
        return;
    LabelUsbPresent.setCaption(area.count == 0 ? std::string("No USB devices ")
                                               : "USB Devices is " + std::to_string(area.count));
    shpFtdi.setBrushColor(area.count == 0 ? NoDeviceColor : area.count == 1 ? OneDeviceColor : TwoDevicesColor);
    // A listing never clears a serial label: only those that a listing since the last call put up.
    if (area.serial1Listing > usbAreaShown_)
        LabelUSBserial1.setCaption("Serial 1 " + area.serial1);
    if (area.serial2Listing > usbAreaShown_)
        LabelUSBserial2.setCaption("Serial 2 " + area.serial2);
    usbAreaShown_ = area.listings;
}

void TmainForm::OpenOutputsDialog()
{
    if (!dlgOutputs) {
        dlgOutputs = std::make_unique<OutputsDialog>(*this, OutputsSources);
        dlgOutputs->onApply([this](const BridgeOptions& options) {
            OutputsOptions = options;
            if (OnOutputsApply)
                OnOutputsApply(options);
        });
    }
    dlgOutputs->open(OutputsOptions);
}

void TmainForm::tmrOUTTimer(void*)
{
    // The device area shows the listings made up to the last tick.
    if (Root.Outputs() != nullptr)
        ShowUsbArea(Root.Outputs()->usbArea());
    Root.TakeFrame(CheckBoxFTDI.checked());
    if (CheckBoxMap3D.checked())
        Root.Preview.SendTo3D(Root.OutputLevels());
}

void TmainForm::WriteLog(const std::string& text)
{
    if (ui::Application::instance().terminating())
        return;
    ui::Application::instance().post(*this, [this, text] { logMemo.append(text); });
}
