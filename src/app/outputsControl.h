// The outputs while they run, and new options applied to them without a restart: the network
// outputs (one netdmx::NetworkOutput per protocol, on the interfaces it sends on) and the USB
// interfaces, each a UsbInterfaceOutput on its own thread: those named by serial number, or without
// them the first attached FTDI interface; and the consoles' inputs (ConsoleInputs), whose merge
// with the show player's levels every output gets where an input is on. The window's device area comes from the first attached
// interface's listings, or while interfaces are named from a listing of its own (UsbAreaListing);
// USB plug events (hotplug::UsbWatch) wake the searches of both. The network outputs get each
// valid frame as a receiver stores it; the USB interfaces get the current frame at every tick.
//
// Applying new options stops and starts only the outputs whose settings changed (outputChanges.h):
// a sACN output ends its streams with Stream_Terminated before the new one starts, a USB
// interface is closed before it is opened again; a network output whose settings stay but whose
// interfaces change goes on and only starts or closes those; the others run on untouched, and so do the
// receivers, the preview and the tick. The stops and starts run on the control's worker thread;
// the hand-overs (of the receivers and of the tick) and the worker's changes of the running set
// share a lock that each holds only for a few copies. A new output gets the newest frame at once.
//
// Threads: the GUI thread calls everything here but frameArrived, which the receivers call on
// theirs; the worker owns what runs between applies (the options that run, the stopping and
// starting); the running set is under handOverLock_.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commandLine.h"
#include "app/consoleInputs.h"
#include "app/outputChanges.h"
#include "app/outputsStatus.h"
#include "intake/frameStore.h"
#include "log/reporter.h"
#include "netdmx/networkCommon.h"
#include "netdmx/networkOutput.h"
#include "output/usbAreaListing.h"
#include "output/usbOutputs.h"
#include "platform/hotplug/usbHotplug.h"
#include "platform/ui/ui.h"

class OutputsControl final : public FrameArrivals {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the outputs of `options` and the worker. What the worker finds is posted to the GUI
    // thread for `window`; the outputs' lines go to `reporter`. `window` and `reporter` outlive
    // this.
    OutputsControl(const BridgeOptions& options, ui::Form& window, ftdi::Driver& driver, Reporter& reporter);
    ~OutputsControl();  // stop()
    OutputsControl(const OutputsControl&) = delete;
    OutputsControl& operator=(const OutputsControl&) = delete;

    // A valid frame as a receiver stored it, for the network outputs; one older than the newest
    // handed over is dropped. The receiver's thread.
    void frameArrived(const ArrivedFrame& frame) override;
    // The tick: the current frame's 1024 channels for the USB interfaces; `usbOn`: "on
    // FTDI" is checked. GUI thread.
    void handOver(const std::uint8_t* channels, bool usbOn);
    // The tick's first: the current frame's channels (`framed`: a frame has come) merged with the
    // consoles' into `merged`, for every output at the tick; false, with `merged` untouched, where
    // no input is on. GUI thread.
    bool mergeTick(const std::uint8_t* channels, bool framed, std::uint8_t* merged);
    // Runs `options` from now on; returns at once. Options given again before the worker has got
    // to them replace them. `options` have passed CheckOptionsTogether. GUI thread.
    void apply(const BridgeOptions& options);
    // Options given to apply() are still being applied. GUI thread.
    bool applying() const;
    // From now on the options of each apply are written into this settings file (whole or not
    // at all) by the worker, once they run; a write that fails is said. Empty: none. GUI thread.
    void keepIn(std::string settingsFile);
    // What every output does now. GUI thread; cheap.
    OutputsStatus status() const;
    // What the window's device area shows. Any thread; cheap.
    UsbDeviceArea usbArea() const;
    // A USB device was plugged in or pulled out: the watch's word, which a test gives itself where
    // its devices are simulated. Any thread.
    void usbPlugged();
    // Whether every USB output has done what the hand-overs and plug events so far ask of it
    // (UsbInterfaceOutput::caughtUp), for a test that steps the tick. Any thread.
    bool usbCaughtUp() const;
    // The attached FTDI interfaces as last found (none until the first listing has come, and
    // none when they cannot be listed); asks the worker to list them again, unless it does so
    // already: it posts what it finds to the GUI thread. GUI thread.
    std::vector<ListedUsbInterface> attachedUsb();
    // Ends the worker and then every output (sACN's streams with Stream_Terminated). GUI thread;
    // nothing the second time.
    void stop();

private:
    // The last line an output said for the log, kept for its status. Written on its thread.
    class LastLine {
    public:
        void keep(const std::string& line);
        std::string text() const;

    private:
        mutable std::mutex lock_;
        std::string line_;
    };
    struct RunningNetwork {
        OutputKey::Kind kind;
        std::unique_ptr<netdmx::NetworkOutput> output;
    };
    // The listing of the attached interfaces, on the GUI thread; shared with the worker's posts,
    // which may run after the control has gone.
    struct UsbListing {
        std::vector<ListedUsbInterface> attached;
        bool asked = false;  // a listing is under way
    };

    void work();
    void applyNow(const BridgeOptions& target);
    // A frame for the network outputs: the show player's, or the merge with the consoles'.
    void deliver(const ArrivedFrame& frame);
    // Starts the USB outputs of `keys` as `options` set them up, and the network outputs that
    // `options` switch on and that do not run (those that run send on its interfaces from now on);
    // hands the new ones the newest frame and puts them into the running set. The worker's (and
    // the constructor's).
    void start(const BridgeOptions& options, const std::vector<OutputKey>& keys);
    // Starts the first attached interface (no interfaces named) or the device area's own listing
    // (interfaces named), with the running set's lock held.
    void startFirstOrListing(bool named);
    RunningNetwork* runningNetwork(OutputKey::Kind kind);
    // The lines of one USB interface: kept as its last line for the status, and said.
    class UsbSaid;

    ui::Form& window_;
    ftdi::Driver& driver_;
    Reporter& reporter_;

    // Requests for the worker.
    mutable std::mutex workLock_;  // guards the four below
    std::condition_variable wake_;
    std::optional<BridgeOptions> wanted_;
    std::uint64_t wantedNumber_ = 0;   // counts apply() calls
    std::string settingsFile_;         // where applied options are kept; empty: nowhere
    std::uint64_t appliedNumber_ = 0;  // the last apply() whose options run
    bool listingWanted_ = false;
    std::atomic<bool> stopping_{false};

    // The worker's alone (the constructor's before it starts).
    BridgeOptions running_;
    // The network outputs' input and their lines about it and the interfaces: one for all of
    // them, replaced only while none runs (a new hold time restarts them all).
    std::unique_ptr<netdmx::NetworkCommon> common_;

    const std::shared_ptr<UsbListing> usbListing_ = std::make_shared<UsbListing>();  // GUI thread

    // The running set and the newest frames: the receivers, the tick, the worker's swaps and
    // status().
    mutable std::mutex handOverLock_;
    std::vector<RunningNetwork> network_;
    UsbOutputs usb_;
    std::map<std::string, std::shared_ptr<UsbSaid>> usbSaid_;  // by serial; "" the first attached
    std::unique_ptr<UsbAreaListing> usbAreaListing_;            // while interfaces are named
    std::vector<OutputKey> order_;  // of the options that run, for the status
    std::optional<ArrivedFrame> arrived_;  // the newest valid frame stored; nothing: none yet
    std::array<std::uint8_t, FrameChannels> ticked_{};  // the current frame at the last tick
    bool usbOn_ = true;
    bool hasTicked_ = false;

    // Delivers into the running set; stopped before it goes.
    ConsoleInputs consoles_;

    std::thread worker_;  // last: starts once everything above is set up
    // Made first in the constructor, ended by stop() before the outputs; its word reaches the
    // running set.
    std::unique_ptr<hotplug::UsbWatch> usbWatch_;
};

