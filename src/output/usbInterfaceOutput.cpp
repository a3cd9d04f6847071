#include "output/usbInterfaceOutput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "output/dualWidget.h"
#include "output/lumetoStream.h"
#include "output/openCable.h"
#include "output/proWidget.h"

namespace {

using namespace std::chrono_literals;

// After a plug event a missing interface is looked for at once and again after these, as a
// device may take a moment before the driver lists it or lets it be opened.
constexpr std::chrono::milliseconds LooksAfterPlug[] = {0ms, 50ms, 150ms, 400ms, 1000ms};
// After a loss, the first attached interface makes an open attempt at the next hand-over, and a
// listing and another attempt at the one after, before it waits for a plug event.
constexpr int TriesAfterLoss = 2;

std::unique_ptr<UsbProtocol> protocolFor(const UsbInterfaceSetting& setting, int openRate)
{
    switch (setting.kind) {
    case UsbKind::Pro:
        return std::make_unique<ProWidget>(setting.universe);
    case UsbKind::Open:
        return std::make_unique<OpenCable>(setting.universe, openRate);
    case UsbKind::Dual:
        return std::make_unique<DualWidget>();
    case UsbKind::Lumeto:
        break;
    }
    return std::make_unique<LumetoStream>();
}

std::string nameOf(const UsbInterfaceSetting& setting)
{
    if (setting.serial.empty())
        return "USB first attached interface (lumeto)";
    std::string text = "USB " + setting.serial + " (" + std::string(UsbKindName(setting.kind));
    if (TakesOneUniverse(setting.kind))
        text += ", universe " + std::to_string(setting.universe);
    return text + ")";
}

}  // namespace

UsbInterfaceOutput::UsbInterfaceOutput(UsbInterfaceSetting setting, int openRate, ftdi::Driver& driver,
                                       Reporter& reporter)
    : setting_(std::move(setting)),
      name_(nameOf(setting_)),
      driver_(driver),
      reporter_(reporter),
      protocol_(protocolFor(setting_, openRate)),
      thread_([this] { run(); })
{
}

UsbInterfaceOutput::~UsbInterfaceOutput()
{
    stop();
}

std::string UsbInterfaceOutput::name() const
{
    return name_;
}

UsbDeviceArea UsbInterfaceOutput::area() const
{
    std::lock_guard held(lock_);
    return area_;
}

UsbWriteCounts UsbInterfaceOutput::writeCounts() const
{
    std::lock_guard held(lock_);
    return shownCounts_;
}

bool UsbInterfaceOutput::caughtUp() const
{
    std::lock_guard held(lock_);
    const bool frameWaits = (waitingFor_ & OnFrame) != 0 && pendingNumber_ != frameNumber_;
    const bool switchWaits = (waitingFor_ & OnSwitchedOn) != 0 && pendingOn_;
    const bool plugWaits = (waitingFor_ & OnPlug) != 0 && plugEvents_ != plugEventsSeen_;
    return waiting_ && !frameWaits && !switchWaits && !plugWaits;
}

void UsbInterfaceOutput::handOver(const std::uint8_t* channels, bool on)
{
    {
        std::lock_guard held(lock_);
        std::memcpy(pending_.data(), channels, pending_.size());
        ++pendingNumber_;
        pendingOn_ = on;
    }
    wake_.notify_one();
}

void UsbInterfaceOutput::plugged()
{
    {
        std::lock_guard held(lock_);
        ++plugEvents_;
    }
    wake_.notify_one();
}

void UsbInterfaceOutput::stop()
{
    {
        std::lock_guard held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool UsbInterfaceOutput::wait(Clock::time_point when, unsigned wakes)
{
    std::unique_lock held(lock_);
    const auto woken = [&] {
        return stopping_ || ((wakes & OnFrame) != 0 && pendingNumber_ != frameNumber_) ||
               ((wakes & OnSwitchedOn) != 0 && pendingOn_) || ((wakes & OnPlug) != 0 && plugEvents_ != plugEventsSeen_);
    };
    waiting_ = true;
    waitingFor_ = wakes;
    shownCounts_ = counts_;  // each pass ends here
    if (when == Clock::time_point::max())
        wake_.wait(held, woken);  // no deadline to convert to another clock
    else
        wake_.wait_until(held, when, woken);
    waiting_ = false;
    if (pendingNumber_ != frameNumber_) {
        channels_ = pending_;
        frameNumber_ = pendingNumber_;
    }
    on_ = pendingOn_;
    if (plugEvents_ != plugEventsSeen_) {
        plugEventsSeen_ = plugEvents_;
        plugSeenAt_ = Clock::now();
    }
    return !stopping_;
}

UsbInterfaceOutput::Clock::time_point UsbInterfaceOutput::nextLook() const
{
    Clock::time_point next = lastLook_ + SlowPoll;
    if (plugEventsSeen_ == 0)
        return next;
    for (const auto after : LooksAfterPlug) {
        if (plugSeenAt_ + after > lastLook_)
            return std::min(next, plugSeenAt_ + after);
    }
    return next;
}

void UsbInterfaceOutput::closeHandle()
{
    if (handle_ != 0)
        driver_.close(handle_);
    handle_ = 0;
    ready_ = false;
}

void UsbInterfaceOutput::run()
{
    // Nothing is opened before the tick has handed over a first frame.
    while (frameNumber_ == 0)
        if (!wait(Clock::time_point::max(), OnFrame))
            return;
    if (firstAttached())
        runFirstAttached();
    else
        runBySerial();
    open_ = false;
    closeHandle();
}

void UsbInterfaceOutput::runFirstAttached()
{
    // Each pass follows a hand-over, or a plug event or the slow poll while the interface is missing.
    for (;;) {
        if (on_)
            firstAttachedStep();
        open_ = handle_ != 0;
        Clock::time_point until = Clock::time_point::max();
        unsigned wakes = OnFrame;  // the hand-overs drive the cycle
        if (!on_)
            wakes = OnSwitchedOn;  // "on FTDI" unchecked: no driver call at all until it is checked again
        else if (handle_ == 0 && quickTries_ == 0) {
            until = nextLook();
            wakes = OnPlug;
        }
        if (!wait(until, wakes))
            return;
    }
}

void UsbInterfaceOutput::firstAttachedStep()
{
    if (!listed_) {
        listed_ = true;
        const bool none = ListForArea(driver_, listedArea_, lastSerial_) == 0;
        {
            std::lock_guard held(lock_);
            area_ = listedArea_;
        }
        if (none)
            ready_ = false;
    }
    if (handle_ != 0 && !ready_) {
        // A write failed since the last poll, or the listing after the open counted no device. The
        // handle may still answer the poll, but it is let go and the device opened again at once,
        // so one transient USB error costs a tick of output, not the rest of the show.
        const ftdi::Handle failed = handle_;
        handle_ = 0;
        driver_.close(failed);
    }
    if (handle_ == 0) {
        listed_ = false;
        quickTries_ = std::max(0, quickTries_ - 1);
        lastLook_ = Clock::now();
        ftdi::Handle opened = 0;
        if (driver_.open(0, opened) != ftdi::Ok)
            return;
        handle_ = opened;
        ready_ = true;
        driver_.reset(handle_);  // a failed reset or time-out setting leaves the handle usable
        driver_.setTimeouts(handle_, TimeoutMs, TimeoutMs);
    } else if (std::uint32_t queued = 0; driver_.queueStatus(handle_, queued) != ftdi::Ok) {
        // The interface is lost; its handle is released now, so a show with many unplugs leaks none.
        closeHandle();
        quickTries_ = TriesAfterLoss;
        return;
    }
    if (ready_ && !LumetoStream::writeBoth(link(), frame()))
        ready_ = false;  // both universes went out all the same
}

void UsbInterfaceOutput::runBySerial()
{
    if (const std::string lacking = driver_.lacking(protocol_->needs() | ftdi::OpenBySerialCall); !lacking.empty()) {
        reporter_.say(name_ + " cannot run: the USB driver lacks " + lacking, ReportTo::Both);
        while (wait(Clock::time_point::max(), 0)) {
        }
        return;
    }
    for (;;) {
        open_ = handle_ != 0;
        if (handle_ == 0) {
            if (Clock::now() >= nextLook())
                look();
            if (handle_ == 0) {
                if (!wait(nextLook(), OnPlug))
                    return;
                continue;
            }
            open_ = true;
        }
        if (!on_) {
            // Asleep until "on FTDI" is checked again or a device is plugged or pulled, and asks
            // the interface once a second whether it is still there.
            if (!wait(Clock::now() + StillThereEvery, OnSwitchedOn | OnPlug))
                return;
            if (!on_ && !protocol_->stillThere(link()))
                lose();
            continue;
        }
        if (!wait(fresh_ ? Clock::now() : protocol_->due(), protocol_->wakesOnFrame() ? unsigned{OnFrame} : 0u))
            return;
        if (!on_)
            continue;
        const bool sent = std::exchange(fresh_, false) ? protocol_->opened(link(), frame())
                                                       : protocol_->send(link(), frame());
        if (!sent)
            lose();
    }
}

// Opens the interface by its serial number and sets it up; says so, or says once that it is
// missing.
void UsbInterfaceOutput::look()
{
    lastLook_ = Clock::now();
    ftdi::Handle handle = 0;
    if (driver_.openBySerial(setting_.serial, handle) != ftdi::Ok) {
        if (!toldMissing_)
            reporter_.say(name_ + " is not attached; looking for it by its serial number", ReportTo::Both);
        toldMissing_ = true;
        return;
    }
    handle_ = handle;
    if (!setUp()) {
        closeHandle();
        return;
    }
    reporter_.say(name_ + (everOpened_ ? " is back" : " opened"), ReportTo::Both);
    everOpened_ = true;
    toldMissing_ = false;
}

bool UsbInterfaceOutput::setUp()
{
    // As for the first interface: a failed reset or time-out setting leaves the handle usable.
    driver_.reset(handle_);
    driver_.setTimeouts(handle_, TimeoutMs, TimeoutMs);
    fresh_ = true;
    return protocol_->setUp(link());
}

void UsbInterfaceOutput::lose()
{
    closeHandle();
    // One failed write never stops an interface for good: an interface that is still there is
    // opened again at once, without a word.
    ftdi::Handle handle = 0;
    if (driver_.openBySerial(setting_.serial, handle) == ftdi::Ok) {
        handle_ = handle;
        if (setUp())
            return;
        closeHandle();
    }
    reporter_.say(name_ + " is lost; looking for it by its serial number", ReportTo::Both);
    toldMissing_ = true;
    lastLook_ = Clock::now();
}
