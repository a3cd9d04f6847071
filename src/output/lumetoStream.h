// The bridge's own stream (kind lumeto): both universes at every hand-over (every tick), each in
// one write of the byte-stuffed stream of usbEncoder.h, universe 1 first; the second goes out
// even when the first write fails. A hand-over that does not come for a second is replaced by a
// queue-status poll, so that a lost interface is still noticed.
#pragma once

#include <cstdint>

#include "output/usbProtocol.h"

class LumetoStream final : public UsbProtocol {
public:
    static constexpr Clock::duration KeepAlive = std::chrono::seconds(1);

    ftdi::Extras needs() const override { return 0; }
    bool setUp(const UsbLink&) override { return true; }
    bool opened(const UsbLink& link, const UsbFrame& frame) override;
    Clock::time_point due() const override { return lastFrameAt_ + KeepAlive; }
    bool wakesOnFrame() const override { return true; }
    bool send(const UsbLink& link, const UsbFrame& frame) override;
    bool stillThere(const UsbLink& link) override { return AnswersPoll(link); }

    // Both universes of `frame`, without the rest: what the first attached interface gets in
    // each tick. False when a write failed.
    static bool writeBoth(const UsbLink& link, const UsbFrame& frame);

private:
    std::uint64_t sentNumber_ = 0;  // the hand-over last sent
    Clock::time_point lastFrameAt_{};
};
