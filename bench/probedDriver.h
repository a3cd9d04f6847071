// A driver that passes every call on to another one and notes when each break was set on and off
// and when each write started and ended, with the first level it carried, for usbDmxBench and
// for benchProgram --usb-times.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "forwardingDriver.h"

class ProbedDriver final : public ForwardingDriver {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        enum Kind { BreakOn, BreakOff, Write } kind;
        ftdi::Handle handle;
        Clock::time_point start;
        Clock::time_point end;
        std::uint32_t size;  // of a write
        // A write's first level: of a 513-byte frame, a 518-byte label 6 or a universe's stream of
        // the interface "on FTDI" drives (0xFF, its code 0xF0 or 0xF8, and channel 1 at 104); else -1.
        int level;
    };

    explicit ProbedDriver(ftdi::Driver& inner) : ForwardingDriver(inner) {}

    std::vector<Event> events()
    {
        std::lock_guard held(lock_);
        return events_;
    }
    void clear()
    {
        std::lock_guard held(lock_);
        events_.clear();
    }

    ftdi::Status write(ftdi::Handle handle, const void* data, std::uint32_t count, std::uint32_t& written) override
    {
        const auto start = Clock::now();
        const ftdi::Status status = inner_.write(handle, data, count, written);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const bool stream = count >= 620 && bytes[0] == 0xFF && (bytes[1] == 0xF0 || bytes[1] == 0xF8);
        const int level = count == 513                    ? bytes[1]
                          : count == 518 && bytes[1] == 6 ? bytes[5]
                          : stream                        ? bytes[104]
                                                          : -1;
        note({Event::Write, handle, start, Clock::now(), count, level});
        return status;
    }
    ftdi::Status setBreak(ftdi::Handle handle, bool on) override
    {
        const auto start = Clock::now();
        const ftdi::Status status = inner_.setBreak(handle, on);
        note({on ? Event::BreakOn : Event::BreakOff, handle, start, Clock::now(), 0, -1});
        return status;
    }

private:
    void note(const Event& event)
    {
        std::lock_guard held(lock_);
        events_.push_back(event);
    }

    std::mutex lock_;
    std::vector<Event> events_;
};
