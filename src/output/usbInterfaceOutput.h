// One USB DMX interface, driven on a thread of its own so that a stalled or lost interface never
// holds up the output tick, the other interfaces or the network outputs. The tick hands over the
// newest frame and returns.
//
// The output keeps the thread, the mailbox of the newest frame, the finding and opening of its
// interface and its status; what goes over the open interface is its kind's (usbProtocol.h).
// Its target is either
//   - the first attached interface (an empty serial number, as without --usb): the bridge's own
//     stream to device 0 of the driver's listing, in the cycle of the window's device area. At
//     each hand-over while "on FTDI" is checked, the queue-status poll and the two universes; a
//     failed write lets the handle go and opens the device again at the next hand-over; a failed
//     poll counts as a loss, followed by an open attempt, then a listing and an open attempt at
//     the next two hand-overs. The listings feed the window's area (area()). With "on FTDI"
//     unchecked it makes no driver call at all.
//   - or one interface by its serial number, of any kind, wherever it is plugged in, its losses
//     and returns said in the log. With "on FTDI" unchecked it sleeps, asking its interface once a
//     second whether it is still there.
// While its interface is missing the output looks for it after each USB plug event (plugged())
// and a few times shortly after, so that a replugged interface is written within a few tens of
// milliseconds; where no event comes, every SlowPoll.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/reporter.h"
#include "output/usbDeviceArea.h"
#include "output/usbKind.h"
#include "output/usbProtocol.h"
#include "platform/ftdi/ftdiDriver.h"

class UsbInterfaceOutput {
public:
    using Clock = std::chrono::steady_clock;

    // A missing interface is looked for this often where no plug event comes.
    static constexpr Clock::duration SlowPoll = std::chrono::seconds(3);
    // With "on FTDI" unchecked, an interface named by serial is asked this often whether it is
    // still there.
    static constexpr Clock::duration StillThereEvery = std::chrono::seconds(1);
    // Read and write time-outs of every interface, as for the first one.
    static constexpr std::uint32_t TimeoutMs = 500;

    // Starts the thread. `openRate`: frames a second of an open interface. Lines go to
    // `reporter`, which outlives the output.
    UsbInterfaceOutput(UsbInterfaceSetting setting, int openRate, ftdi::Driver& driver, Reporter& reporter);
    ~UsbInterfaceOutput();  // stop()
    UsbInterfaceOutput(const UsbInterfaceOutput&) = delete;
    UsbInterfaceOutput& operator=(const UsbInterfaceOutput&) = delete;

    // The current frame's 1024 channels (universe 1, then 2), and whether USB output is on ("on
    // FTDI"). Any thread; holds a lock only for the copy.
    void handOver(const std::uint8_t* channels, bool on);
    // A USB device was plugged in or pulled out. Any thread; returns at once.
    void plugged();
    // Closes the interface and ends the thread. The owner's thread; nothing the second time.
    void stop();

    // "USB EN123456 (pro, universe 1)", as the log names the interface.
    std::string name() const;
    const UsbInterfaceSetting& setting() const { return setting_; }
    bool firstAttached() const { return setting_.serial.empty(); }
    // Whether the interface is open, for a status display; false while it is missing. Any thread.
    bool open() const { return open_; }
    // The driver's writes to the interface since the output started (whichever device was the
    // first attached one), as of the thread's last pass. Any thread.
    UsbWriteCounts writeCounts() const;
    // The first attached interface's listings for the window's area; nothing listed for one named
    // by serial. Any thread.
    UsbDeviceArea area() const;
    // Whether the thread waits, having done all that the hand-overs and plug events so far ask of
    // it: a test that steps the tick waits for it. Any thread.
    bool caughtUp() const;

private:
    using Channels = std::array<std::uint8_t, 1024>;
    enum Wake : unsigned { OnFrame = 1, OnSwitchedOn = 2, OnPlug = 4 };

    void run();
    void runFirstAttached();
    void runBySerial();
    // The first attached interface's step at a hand-over (or a search that fell due).
    void firstAttachedStep();
    void look();
    bool setUp();
    void lose();
    // Waits until `when`, a stop, or what `wakes` names; takes the newest frame, the state of
    // "on FTDI" and the plug events. False once the output stops.
    bool wait(Clock::time_point when, unsigned wakes);
    // When a missing interface is looked for next.
    Clock::time_point nextLook() const;
    UsbLink link() { return {driver_, handle_, reporter_, name_, &counts_}; }
    UsbFrame frame() const { return {channels_, frameNumber_}; }
    void closeHandle();

    const UsbInterfaceSetting setting_;
    const std::string name_;
    ftdi::Driver& driver_;
    Reporter& reporter_;
    const std::unique_ptr<UsbProtocol> protocol_;

    std::atomic<bool> open_{false};  // written by the interface's thread

    mutable std::mutex lock_;  // guards the nine below
    std::condition_variable wake_;
    Channels pending_{};
    std::uint64_t pendingNumber_ = 0;  // counts hand-overs
    bool pendingOn_ = true;
    std::uint64_t plugEvents_ = 0;
    bool stopping_ = false;
    UsbDeviceArea area_;  // written by the interface's thread
    bool waiting_ = false;  // the thread waits, for what waitingFor_ names
    unsigned waitingFor_ = 0;
    UsbWriteCounts shownCounts_;  // counts_ as of the thread's last wait

    // The interface's thread alone.
    UsbWriteCounts counts_;
    Channels channels_{};
    std::uint64_t frameNumber_ = 0;
    bool on_ = true;
    ftdi::Handle handle_ = 0;
    std::uint64_t plugEventsSeen_ = 0;
    Clock::time_point plugSeenAt_ = Clock::time_point::min();  // when the last plug event was taken
    Clock::time_point lastLook_ = Clock::time_point::min();
    bool fresh_ = false;  // opened, and the kind's first output not yet sent
    bool everOpened_ = false;
    bool toldMissing_ = false;
    // The first attached interface's cycle.
    bool ready_ = false;           // open, and the stream may be written
    bool listed_ = false;          // no listing before the next open attempt
    int quickTries_ = 1;           // open attempts due at the next hand-overs, without a plug event
    std::string lastSerial_;       // of the listings
    UsbDeviceArea listedArea_;     // what the listings made, published into area_

    std::thread thread_;  // last: starts once everything above is set up
};
