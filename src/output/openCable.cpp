#include "output/openCable.h"

#include <array>
#include <cstdio>
#include <string>
#include <thread>

#include "output/openDmxFrame.h"
#include "platform/sys/preciseWait.h"

namespace {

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

OpenCable::OpenCable(int universe, int rate)
    : first_(universe == 2 ? 512 : 0), period_(opendmx::FramePeriod(rate)), rate_(rate)
{
}

ftdi::Extras OpenCable::needs() const
{
    return ftdi::BaudRateCall | ftdi::LinePropertiesCall | ftdi::FlowControlCall | ftdi::RtsCall | ftdi::BreakCall |
           ftdi::LatencyCall | ftdi::ModemStatusCall;
}

bool OpenCable::setUp(const UsbLink& link)
{
    ftdi::Driver& d = link.driver;
    const bool set = d.setBaudRate(link.handle, opendmx::BaudRate) == ftdi::Ok &&
                     d.setLineProperties(link.handle, 8, ftdi::StopBits::Two, ftdi::Parity::None) == ftdi::Ok &&
                     d.setNoFlowControl(link.handle) == ftdi::Ok && d.clearRts(link.handle) == ftdi::Ok &&
                     d.setMinimumLatency(link.handle) == ftdi::Ok;
    nextBreak_ = Clock::now();
    wireFree_ = nextBreak_;
    return set;
}

OpenCable::Clock::time_point OpenCable::due() const
{
    return nextBreak_ - sys::SleepSlack;
}

bool OpenCable::waitForTransmitterEmpty(const UsbLink& link)
{
    const auto giveUp = Clock::now() + TransmitterWait;
    for (;;) {
        std::uint16_t status = 0;
        if (link.driver.modemStatus(link.handle, status) != ftdi::Ok)
            return false;
        if ((status & ftdi::TransmitterEmpty) != 0 || Clock::now() >= giveUp)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool OpenCable::send(const UsbLink& link, const UsbFrame& frame)
{
    // A schedule left behind (the output was off meanwhile) starts again from now, without a
    // burst of frames to catch up.
    if (nextBreak_ + period_ < Clock::now())
        nextBreak_ = Clock::now();
    sys::waitUntil(nextBreak_);
    const Clock::time_point planned = nextBreak_;
    std::array<std::uint8_t, opendmx::FrameSize> bytes;
    opendmx::BuildFrame(std::span<const std::uint8_t, 512>(frame.channels.data() + first_, 512), bytes);
    // Never a break while the last frame is still on the wire: the chip's buffer holds up to
    // half of it when the write returns.
    sys::waitUntil(wireFree_);
    if (!waitForTransmitterEmpty(link))
        return false;
    const Clock::time_point breakAt = Clock::now();
    if (link.driver.setBreak(link.handle, true) != ftdi::Ok)
        return false;
    sys::waitUntil(Clock::now() + opendmx::BreakAim);
    if (link.driver.setBreak(link.handle, false) != ftdi::Ok)
        return false;
    sys::waitUntil(Clock::now() + opendmx::MabAim);
    const Clock::time_point writeStart = Clock::now();
    if (!link.write(bytes.data(), bytes.size()))
        return false;
    // No slot goes out before the write starts, so the frame has left the wire no earlier than this.
    wireFree_ = writeStart + opendmx::FrameWireTime;
    nextBreak_ = opendmx::NextBreak(planned, period_, wireFree_);
    noteRate(link, planned, breakAt);
    return true;
}

// Where the frames do not fit into the period asked for, the rate reached is said once.
void OpenCable::noteRate(const UsbLink& link, Clock::time_point planned, Clock::time_point breakAt)
{
    if (!stretched_ && (nextBreak_ > planned + period_ || breakAt > planned + LateBreak)) {
        stretched_ = true;
        stretchedSince_ = breakAt;
        framesSinceStretch_ = 0;
        return;
    }
    if (!stretched_ || toldRate_)
        return;
    ++framesSinceStretch_;
    const std::chrono::duration<double> elapsed = breakAt - stretchedSince_;
    if (elapsed < RateWindow)
        return;
    // A late frame now and then (a busy machine) leaves the rate as asked: not worth a word.
    const double reached = static_cast<double>(framesSinceStretch_) / elapsed.count();
    if (reached < rate_ - RateTolerance) {
        char line[160];
        std::snprintf(line, sizeof line, ": a frame with its break does not fit into 1/%d s; %.1f frames/s reached", rate_,
                      reached);
        link.reporter.say(link.name + line, ReportTo::Both);
        toldRate_ = true;
    }
    stretched_ = false;
}

bool OpenCable::stillThere(const UsbLink& link)
{
    std::uint16_t status = 0;
    return link.driver.modemStatus(link.handle, status) == ftdi::Ok;
}
