#include "output/usbInterfaceOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/openDmxFrame.h"
#include "output/usbEncoder.h"
#include "output/widgetMessage.h"
#include "platform/sys/preciseWait.h"

namespace {

constexpr std::uint32_t TimeoutMs = 500;  // reads and writes, as for the first interface
// After the wire time of a frame, the transmitter is asked this long at most whether it is empty:
// a chip that never says so has had the wire time all the same.
constexpr std::chrono::milliseconds TransmitterWait{10};
// A frame whose break starts this much after its planned time counts as stretched.
constexpr std::chrono::milliseconds LateBreak{2};
// The rate reached is worked out over this long once frames stretch.
constexpr std::chrono::seconds RateWindow{2};
// Frames a second below the rate asked that count as a rate not reached.
constexpr double RateTolerance = 0.25;

}  // namespace

UsbInterfaceOutput::UsbInterfaceOutput(UsbInterfaceSetting setting, int openRate, ftdi::Driver& driver, Say say)
    : setting_(std::move(setting)),
      openPeriod_(opendmx::FramePeriod(openRate)),
      openRate_(openRate),
      driver_(driver),
      say_(std::move(say)),
      thread_([this] { run(); })
{
}

UsbInterfaceOutput::~UsbInterfaceOutput()
{
    stop();
}

std::string UsbInterfaceOutput::name() const
{
    std::string text = "USB " + setting_.serial + " (" + std::string(UsbKindName(setting_.kind));
    if (setting_.kind != UsbKind::Lumeto)
        text += ", universe " + std::to_string(setting_.universe);
    return text + ")";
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

bool UsbInterfaceOutput::waitUntil(Clock::time_point when, bool wakeOnFrame)
{
    std::unique_lock held(lock_);
    wake_.wait_until(held, when, [&] { return stopping_ || (wakeOnFrame && pendingNumber_ != frameNumber_); });
    if (pendingNumber_ != frameNumber_) {
        channels_ = pending_;
        frameNumber_ = pendingNumber_;
    }
    on_ = pendingOn_;
    return !stopping_;
}

std::span<const std::uint8_t, 512> UsbInterfaceOutput::universe() const
{
    const std::size_t first = setting_.universe == 2 ? 512 : 0;
    return std::span<const std::uint8_t, 512>(channels_.data() + first, 512);
}

void UsbInterfaceOutput::run()
{
    // Nothing is opened before the tick has handed over a first frame.
    while (frameNumber_ == 0)
        if (!waitUntil(Clock::now() + LookWhileMissing, true))
            return;
    for (;;) {
        open_ = handle_ != 0;
        if (handle_ == 0) {
            look();
            if (handle_ == 0) {
                if (!waitUntil(Clock::now() + LookWhileMissing, false))
                    break;
                continue;
            }
        }
        bool going = true;
        bool sent = true;
        switch (setting_.kind) {
        case UsbKind::Lumeto:
            // Every hand-over (every tick) sends both universes, as for the first interface.
            going = waitUntil(sendAtOnce_ ? Clock::now() : Clock::now() + WidgetKeepAlive, true);
            sent = going && sendLumeto();
            break;
        case UsbKind::Pro:
            going = waitUntil(sendAtOnce_ ? Clock::now() : lastSent_ + WidgetKeepAlive, true);
            sent = going && sendWidget();
            break;
        case UsbKind::Open:
            going = waitUntil(nextBreak_ - sys::SleepSlack, false);
            sent = going && sendOpenFrame();
            break;
        }
        if (!going)
            break;
        if (!sent)
            lose();
    }
    open_ = false;
    if (handle_ != 0)
        driver_.close(handle_);
}

// Opens the interface by its serial number and sets it up; says so, or says once that it is
// missing.
void UsbInterfaceOutput::look()
{
    ftdi::Handle handle = 0;
    if (driver_.openBySerial(setting_.serial, handle) != ftdi::Ok) {
        if (!toldMissing_)
            say_(name() + " is not attached; looking for it by its serial number");
        toldMissing_ = true;
        return;
    }
    handle_ = handle;
    if (!setUp()) {
        driver_.close(handle_);
        handle_ = 0;
        return;
    }
    say_(name() + (everOpened_ ? " is back" : " opened"));
    everOpened_ = true;
    toldMissing_ = false;
    if (setting_.kind == UsbKind::Pro) {
        // The newest frame first, then the questions, which may take their time.
        waitUntil(Clock::now(), false);
        if (!sendWidget()) {
            lose();
            return;
        }
        askWidget();
    }
}

bool UsbInterfaceOutput::setUp()
{
    // As for the first interface: a failed reset or time-out setting leaves the handle usable.
    driver_.reset(handle_);
    driver_.setTimeouts(handle_, TimeoutMs, TimeoutMs);
    sendAtOnce_ = true;
    sentNumber_ = 0;
    switch (setting_.kind) {
    case UsbKind::Lumeto:
        return true;
    case UsbKind::Pro:
        // The widget's own microcontroller makes the signal: the serial line settings of the
        // FIFO chip behind it mean nothing. Answers come quicker with the shortest latency.
        driver_.setMinimumLatency(handle_);
        return true;
    case UsbKind::Open:
        break;
    }
    const bool set = driver_.setBaudRate(handle_, opendmx::BaudRate) == ftdi::Ok &&
                     driver_.setLineProperties(handle_, 8, ftdi::StopBits::Two, ftdi::Parity::None) == ftdi::Ok &&
                     driver_.setNoFlowControl(handle_) == ftdi::Ok && driver_.clearRts(handle_) == ftdi::Ok &&
                     driver_.setMinimumLatency(handle_) == ftdi::Ok;
    nextBreak_ = Clock::now();
    wireFree_ = nextBreak_;
    return set;
}

std::optional<std::vector<std::uint8_t>> UsbInterfaceOutput::widgetAnswer(std::uint8_t label,
                                                                          std::span<const std::uint8_t> question,
                                                                          std::size_t answerSize)
{
    if (!write(question.data(), question.size()))
        return std::nullopt;
    std::vector<std::uint8_t> received;
    const auto giveUp = Clock::now() + WidgetAnswerWait;
    // Reads as much as the answer takes; other bytes before it (received DMX) cost more reads.
    while (Clock::now() < giveUp && received.size() < 4096) {
        std::uint8_t chunk[64];
        std::uint32_t got = 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        const auto asked = static_cast<std::uint32_t>(std::min(answerSize, sizeof chunk));
        if (driver_.read(handle_, chunk, asked, got, std::max(left, std::chrono::milliseconds(1))) != ftdi::Ok)
            return std::nullopt;
        received.insert(received.end(), chunk, chunk + got);
        if (auto data = widget::FindMessage(received, label))
            return data;
    }
    return std::nullopt;
}

// Asks for the widget's serial number and parameters and logs them; changes nothing in it.
void UsbInterfaceOutput::askWidget()
{
    const auto serialAnswer = widgetAnswer(widget::GetSerialLabel, widget::SerialRequest(), widget::SerialAnswerSize);
    const auto parameterAnswer =
        widgetAnswer(widget::GetParametersLabel, widget::ParametersRequest(), widget::ParametersAnswerSize);
    const auto serial = serialAnswer ? widget::ReadSerial(*serialAnswer) : std::nullopt;
    const auto parameters = parameterAnswer ? widget::ReadParameters(*parameterAnswer) : std::nullopt;
    if (!serial && !parameters) {
        if (!toldSilent_)
            say_(name() + " does not answer as a widget does; it is driven all the same");
        toldSilent_ = true;
        return;
    }
    std::string line = name() + ": widget";
    if (serial)
        line += " serial number " + *serial;
    if (parameters)
        line += std::string(serial ? ", " : " ") + widget::ParametersText(*parameters);
    say_(line);
}

void UsbInterfaceOutput::lose()
{
    driver_.close(handle_);
    handle_ = 0;
    // One failed write never stops an interface for good: an interface that is still there is
    // opened again at once, without a word.
    ftdi::Handle handle = 0;
    if (driver_.openBySerial(setting_.serial, handle) == ftdi::Ok) {
        handle_ = handle;
        if (setUp())
            return;
        driver_.close(handle_);
        handle_ = 0;
    }
    say_(name() + " is lost; looking for it by its serial number");
    toldMissing_ = true;
}

bool UsbInterfaceOutput::write(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t written = 0;
    return driver_.write(handle_, bytes, static_cast<std::uint32_t>(count), written) == ftdi::Ok &&
           written == count;
}

bool UsbInterfaceOutput::sendLumeto()
{
    const bool due = sendAtOnce_ || frameNumber_ != sentNumber_;
    sendAtOnce_ = false;
    if (!on_)
        return true;
    if (!due) {
        // No hand-over for a while: make sure that the interface is still there.
        std::uint32_t queued = 0;
        return driver_.queueStatus(handle_, queued) == ftdi::Ok;
    }
    sentNumber_ = frameNumber_;
    std::uint8_t stream[MaxUsbStreamLength];
    bool ok = true;
    // Both universes go out even when the first write fails.
    for (const auto& [first, code] : {std::pair{0u, Universe1Code}, std::pair{512u, Universe2Code}}) {
        const std::size_t length =
            EncodeUniverse(std::span<const std::uint8_t, 512>(channels_.data() + first, 512), code, stream);
        ok = write(stream, length) && ok;
    }
    return ok;
}

bool UsbInterfaceOutput::sendWidget()
{
    const auto levels = universe();
    const bool due = sendAtOnce_ || !std::equal(levels.begin(), levels.end(), sentLevels_.begin()) ||
                     Clock::now() - lastSent_ >= WidgetKeepAlive;
    sendAtOnce_ = false;
    if (!on_ || !due)
        return true;
    std::array<std::uint8_t, widget::DmxMessageSize> message;
    widget::EncodeDmxMessage(levels, message);
    std::copy(levels.begin(), levels.end(), sentLevels_.begin());
    lastSent_ = Clock::now();
    return write(message.data(), message.size());
}

bool UsbInterfaceOutput::waitForTransmitterEmpty()
{
    const auto giveUp = Clock::now() + TransmitterWait;
    for (;;) {
        std::uint16_t status = 0;
        if (driver_.modemStatus(handle_, status) != ftdi::Ok)
            return false;
        if ((status & ftdi::TransmitterEmpty) != 0 || Clock::now() >= giveUp)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool UsbInterfaceOutput::sendOpenFrame()
{
    sys::waitUntil(nextBreak_);
    const Clock::time_point planned = nextBreak_;
    if (!on_) {
        nextBreak_ = planned + openPeriod_;
        return true;
    }
    std::array<std::uint8_t, opendmx::FrameSize> frame;
    opendmx::BuildFrame(universe(), frame);
    // Never a break while the last frame is still on the wire: the chip's buffer holds up to
    // half of it when the write returns.
    sys::waitUntil(wireFree_);
    if (!waitForTransmitterEmpty())
        return false;
    const Clock::time_point breakAt = Clock::now();
    if (driver_.setBreak(handle_, true) != ftdi::Ok)
        return false;
    sys::waitUntil(Clock::now() + opendmx::BreakAim);
    if (driver_.setBreak(handle_, false) != ftdi::Ok)
        return false;
    sys::waitUntil(Clock::now() + opendmx::MabAim);
    const Clock::time_point writeStart = Clock::now();
    if (!write(frame.data(), frame.size()))
        return false;
    // No slot goes out before the write starts, so the frame has left the wire no earlier than this.
    wireFree_ = writeStart + opendmx::FrameWireTime;
    nextBreak_ = opendmx::NextBreak(planned, openPeriod_, wireFree_);

    // Where the frames do not fit into the period asked for, the rate reached is said once.
    if (!stretched_ && (nextBreak_ > planned + openPeriod_ || breakAt > planned + LateBreak)) {
        stretched_ = true;
        stretchedSince_ = breakAt;
        framesSinceStretch_ = 0;
    } else if (stretched_ && !toldRate_) {
        ++framesSinceStretch_;
        const std::chrono::duration<double> elapsed = breakAt - stretchedSince_;
        if (elapsed >= RateWindow) {
            // A late frame now and then (a busy machine) leaves the rate as asked: not worth a word.
            const double reached = static_cast<double>(framesSinceStretch_) / elapsed.count();
            if (reached < openRate_ - RateTolerance) {
                char line[160];
                std::snprintf(line, sizeof line, ": a frame with its break does not fit into 1/%d s; %.1f frames/s reached",
                              openRate_, reached);
                say_(name() + line);
                toldRate_ = true;
            }
            stretched_ = false;
        }
    }
    return true;
}
