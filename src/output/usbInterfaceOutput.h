// One USB DMX interface named by --usb, driven on a thread of its own so that a stalled or lost
// interface never holds up the output tick, the other interfaces or the network outputs.
// The thread finds the interface by its serial number wherever it is plugged in, opens it and
// sets it up for its kind, and while it is gone looks for it again twice a second.
//   lumeto: both universes in the bridge's own stream, at every hand-over (every tick);
//   pro:    one universe in label 6 messages, when its levels change and at least once a second;
//   open:   one universe as raw DMX512 frames at the rate asked, on absolute deadlines.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <thread>

#include "output/usbKind.h"
#include "platform/ftdi/ftdiDriver.h"

class UsbInterfaceOutput {
public:
    using Clock = std::chrono::steady_clock;
    // A line for the log; called on the interface's thread.
    using Say = std::function<void(const std::string& line)>;

    // While the interface is missing it is looked for this often, so that it is open again
    // within a second of coming back.
    static constexpr Clock::duration LookWhileMissing = std::chrono::milliseconds(500);
    // A widget gets its universe at least this often, though nothing changes.
    static constexpr Clock::duration WidgetKeepAlive = std::chrono::seconds(1);
    // How long a widget has to answer each question at open.
    static constexpr std::chrono::milliseconds WidgetAnswerWait{250};

    // Starts the thread. `openRate`: frames a second of an open interface.
    UsbInterfaceOutput(UsbInterfaceSetting setting, int openRate, ftdi::Driver& driver, Say say);
    ~UsbInterfaceOutput();  // stop()
    UsbInterfaceOutput(const UsbInterfaceOutput&) = delete;
    UsbInterfaceOutput& operator=(const UsbInterfaceOutput&) = delete;

    // The current frame's 1024 channels (universe 1, then 2), and whether USB output is on ("on
    // FTDI"). Any thread; holds a lock only for the copy.
    void handOver(const std::uint8_t* channels, bool on);
    // Closes the interface and ends the thread. The owner's thread; nothing the second time.
    void stop();

    // "USB EN123456 (pro, universe 1)", as the log names the interface.
    std::string name() const;
    const UsbInterfaceSetting& setting() const { return setting_; }
    // Whether the interface is open, for a status display (a loss shows within a second); false
    // while it is missing. Any thread.
    bool open() const { return open_; }

private:
    using Channels = std::array<std::uint8_t, 1024>;

    void run();
    void look();
    bool setUp();
    void askWidget();
    // Writes `question` and waits a bounded time for the answer of `label`, `answerSize` bytes.
    std::optional<std::vector<std::uint8_t>> widgetAnswer(std::uint8_t label, std::span<const std::uint8_t> question,
                                                          std::size_t answerSize);
    void lose();
    // Each sends what is due; false when the interface failed.
    bool sendLumeto();
    bool sendWidget();
    bool sendOpenFrame();
    bool write(const std::uint8_t* bytes, std::size_t count);
    bool waitForTransmitterEmpty();
    // Waits until `when` or a stop; the pending frame's state in `channels`, `on` and the
    // return: true while the thread goes on.
    bool waitUntil(Clock::time_point when, bool wakeOnFrame);
    std::span<const std::uint8_t, 512> universe() const;

    const UsbInterfaceSetting setting_;
    const std::chrono::nanoseconds openPeriod_;
    const int openRate_;
    ftdi::Driver& driver_;
    const Say say_;

    std::atomic<bool> open_{false};  // written by the interface's thread

    std::mutex lock_;  // guards the four below
    std::condition_variable wake_;
    Channels pending_{};
    std::uint64_t pendingNumber_ = 0;  // counts hand-overs
    bool pendingOn_ = true;
    bool stopping_ = false;

    // The interface's thread alone.
    Channels channels_{};
    std::uint64_t frameNumber_ = 0;
    bool on_ = true;
    ftdi::Handle handle_ = 0;
    bool everOpened_ = false;
    bool toldMissing_ = false;
    bool toldSilent_ = false;
    bool sendAtOnce_ = false;            // the first frame after an open goes out without waiting
    std::uint64_t sentNumber_ = 0;       // the hand-over last sent (lumeto)
    std::array<std::uint8_t, 512> sentLevels_{};  // what the widget got last
    Clock::time_point lastSent_{};
    Clock::time_point nextBreak_{};      // open: the next frame's planned break
    Clock::time_point wireFree_{};       // open: the last frame's slots have all left by then
    Clock::time_point stretchedSince_{};
    std::uint64_t framesSinceStretch_ = 0;
    bool stretched_ = false;
    bool toldRate_ = false;

    std::thread thread_;  // last: starts once everything above is set up
};
