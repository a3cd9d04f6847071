// An Open DMX cable (kind open): the bridge makes the DMX512 signal itself, one universe as raw
// frames (openDmxFrame.h) at the rate asked, on absolute deadlines: a break, a mark-after-break,
// then start code 0 and the 512 levels in one write, with the newest levels the tick handed over.
// A break never starts while the last frame is still on the wire. Where a frame with its break
// does not fit into the period the period stretches, and the rate reached is said once.
#pragma once

#include <chrono>
#include <cstdint>

#include "output/usbProtocol.h"

class OpenCable final : public UsbProtocol {
public:
    OpenCable(int universe, int rate);

    ftdi::Extras needs() const override;
    bool setUp(const UsbLink& link) override;
    bool opened(const UsbLink&, const UsbFrame&) override { return true; }  // the first frame is due at once
    Clock::time_point due() const override;
    bool wakesOnFrame() const override { return false; }
    bool send(const UsbLink& link, const UsbFrame& frame) override;
    bool stillThere(const UsbLink& link) override;

private:
    bool waitForTransmitterEmpty(const UsbLink& link);
    void noteRate(const UsbLink& link, Clock::time_point planned, Clock::time_point breakAt);

    const std::size_t first_;  // of the universe's channels in a frame
    const std::chrono::nanoseconds period_;
    const int rate_;
    Clock::time_point nextBreak_{};  // the next frame's planned break
    Clock::time_point wireFree_{};   // the last frame's slots have all left by then
    Clock::time_point stretchedSince_{};
    std::uint64_t framesSinceStretch_ = 0;
    bool stretched_ = false;
    bool toldRate_ = false;
};
