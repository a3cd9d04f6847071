// The composition root: everything the bridge runs, built by the program's entry and handed to
// the window, which keeps its controls, texts and handlers and calls in here in the order of its
// start-up and shutdown.
//
// | part     | what                                              | thread                        |
// |----------|---------------------------------------------------|-------------------------------|
// | Log      | log thread, AddToLog, the program's Reporter      | any (start and stop: GUI)     |
// | Frames   | InputBuffer/InputCount under FrameLock; DmxFrame  | store: any; DmxFrame: GUI     |
// | Preview  | the two shared-memory regions                     | GUI                           |
// | Outputs  | the network and USB outputs (threads)             | GUI; frames from the receivers|
// | Tcp      | listener on port 20000, a worker per connection   | GUI; workers                  |
// | Udp      | listener on port 20001, acknowledgements to 20002 | GUI (datagrams handed over)   |
// | ShowPlayers | what each show player has sent                 | any (the receivers count)     |
// | Gate     | which show players go into Frames (--allow, --main)| any (the receivers); set: GUI |
// | Status   | the status page's server (--http)                 | GUI; its server's threads     |
//
// A valid frame goes to the network outputs as a receiver stores it, on the receiver's thread;
// the tick (GUI thread, every 20 ms) takes the newest one into DmxFrame for the USB interfaces
// and the preview. Where a console's input is on, every output gets the merge of the show
// player's levels with the consoles' (the outputs' ConsoleInputs), and the window shows it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/commandLine.h"
#include "intake/frameStore.h"
#include "intake/showPlayerGate.h"
#include "intake/showPlayers.h"
#include "intake/tcpReceiver.h"
#include "intake/udpReceiver.h"
#include "log/programLog.h"
#include "output/sharedMemoryOutput.h"

class OutputsControl;
class StatusBoard;
class TmainForm;

// The names of the preview's two regions; tests give names of their own.
struct PreviewRegionNames {
    std::string region1 = PreviewRegion1;
    std::string region2 = PreviewRegion2;
};

class Bridge {
public:
    explicit Bridge(PreviewRegionNames preview = {});
    ~Bridge();  // StopStatusPage, StopOutputs; then the receivers go, the log last
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The window, from its construction until its destruction. GUI thread.
    TmainForm* mainForm = nullptr;

    // Starts the outputs of `options` on the window's GUI thread (the window exists): their lines
    // go to Log, the USB driver is the one bound. GUI thread.
    void StartOutputs(const BridgeOptions& options);
    // Takes `outputs` as the running outputs: each valid frame stored goes to them from now on,
    // and the tick hands them the current frame. GUI thread.
    void UseOutputs(std::unique_ptr<OutputsControl> outputs);
    // The running outputs, no longer fed: the caller stops them. Null when none run. GUI thread.
    std::unique_ptr<OutputsControl> TakeOutputs();
    // Ends the outputs (sACN's streams with Stream_Terminated); nothing when none run. GUI thread.
    void StopOutputs();
    // The running outputs; null when none run. GUI thread.
    OutputsControl* Outputs() const { return outputs_.get(); }

    // Starts the status page of `settings` (nothing without --http), its token file beside
    // `settingsFile`; its lines go to Log. The window exists. GUI thread.
    void StartStatusPage(const HttpSettings& settings, const std::string& settingsFile);
    // Ends its server and threads, which read the window: before the window goes. GUI thread.
    void StopStatusPage();
    // The status page; null without one. GUI thread.
    StatusBoard* Status() const { return status_.get(); }

    // What the Outputs dialog's OK and Apply give: the outputs run it, the receivers take the
    // show players it allows, and the status page starts anew when its settings changed. GUI
    // thread.
    void ApplyOptions(const BridgeOptions& options);

    // The tick's first steps: a backup show player whose time has come takes over, the newest
    // valid frame becomes DmxFrame, merged with the consoles' levels where an input is on; the
    // USB interfaces get the result with the state of "on FTDI" (`usbOn`), and the status page
    // new levels. GUI thread.
    void TakeFrame(bool usbOn);
    // The 1024 channels that the outputs took at the last tick, which the preview and the
    // window's channel rows show: DmxFrame, or its merge with the consoles'. GUI thread.
    const std::uint8_t* OutputLevels() const { return outputLevels_; }
    // A listener whose start could not bind is started again. GUI thread, once a second.
    void RetryListeners();

    // In the order they are built: the log first, as every part reports through it, the
    // receivers last, as they store into the frame store; they go in the reverse order.
    ProgramLog Log;
    FrameStore Frames;
    SharedMemoryOutput Preview;
    ShowPlayerTally ShowPlayers;
    ShowPlayerGate Gate;  // every address until the options say otherwise (Gate.Use)
    TcpReceiver Tcp;
    UdpReceiver Udp;

private:
    std::unique_ptr<OutputsControl> outputs_;
    std::unique_ptr<StatusBoard> status_;
    HttpSettings statusSettings_;  // what the status page was started with
    std::string settingsFile_;     // beside which its token file lies
    // The tick's (GUI thread).
    bool framed_ = false;  // a frame has become DmxFrame
    std::array<std::uint8_t, FrameChannels> merged_{};
    const std::uint8_t* outputLevels_ = Frames.DmxFrame;
};
