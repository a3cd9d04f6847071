// Raw DMX512 as an Open DMX cable (a bare FT232R and a line driver) carries it: the computer
// makes the signal itself at 250 kbaud, 8 data bits, 2 stop bits, no parity. Each frame is a
// break, a mark-after-break, then start code 0 and the 512 levels. Pure: the frame's bytes and
// the times that the cable's output thread keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace opendmx {

using Micros = std::chrono::microseconds;

constexpr std::size_t Levels = 512;
constexpr std::size_t FrameSize = 1 + Levels;  // start code and levels, one write
constexpr std::uint32_t BaudRate = 250000;

// The break aimed at and the least that may go out; the mark-after-break likewise.
constexpr Micros BreakAim{150};
constexpr Micros MinBreak{110};
constexpr Micros MabAim{16};
constexpr Micros MinMab{12};

// One slot on the wire: a start bit, 8 data bits and 2 stop bits at 4 µs each.
constexpr Micros SlotTime{44};
// Start code and 512 levels: 22.6 ms, whatever the USB side does.
constexpr Micros FrameWireTime = SlotTime * FrameSize;

// Frames a second of an Open cable (--usb-rate).
constexpr int MinRate = 1;
constexpr int MaxRate = 44;
constexpr int DefaultRate = 40;

// Start code 0, then `levels`.
void BuildFrame(std::span<const std::uint8_t, Levels> levels, std::span<std::uint8_t, FrameSize> frame);

// The frame period at `rate` frames a second.
std::chrono::nanoseconds FramePeriod(int rate);

// The next frame's break: one period after the last one's planned time, unless the last frame
// was still on the wire then (`earliest`): the period stretches, and the schedule goes on from
// there instead of catching up with a burst of frames.
template <typename TimePoint, typename Duration>
TimePoint NextBreak(TimePoint planned, Duration period, TimePoint earliest)
{
    const TimePoint next = planned + period;
    return next < earliest ? earliest : next;
}

}  // namespace opendmx
