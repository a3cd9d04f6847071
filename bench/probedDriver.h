// A driver that passes every call on to another one and notes when each break was set on and off
// and when each write started and ended, with the first level it carried, for usbDmxBench.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/ftdi/ftdiDriver.h"

class ProbedDriver final : public ftdi::Driver {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        enum Kind { BreakOn, BreakOff, Write } kind;
        ftdi::Handle handle;
        Clock::time_point start;
        Clock::time_point end;
        std::uint32_t size;  // of a write
        int level;           // a write's first level: of a 513-byte frame or a 518-byte label 6; else -1
    };

    explicit ProbedDriver(ftdi::Driver& inner) : inner_(inner) {}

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

    ftdi::Status countDevices(std::uint32_t& count) override { return inner_.countDevices(count); }
    ftdi::Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) override
    {
        return inner_.serialNumber(index, buffer, size);
    }
    ftdi::Status open(std::int32_t index, ftdi::Handle& handle) override { return inner_.open(index, handle); }
    ftdi::Status close(ftdi::Handle handle) override { return inner_.close(handle); }
    ftdi::Status reset(ftdi::Handle handle) override { return inner_.reset(handle); }
    ftdi::Status setTimeouts(ftdi::Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return inner_.setTimeouts(handle, readMs, writeMs);
    }
    ftdi::Status queueStatus(ftdi::Handle handle, std::uint32_t& rxQueued) override
    {
        return inner_.queueStatus(handle, rxQueued);
    }
    ftdi::Status write(ftdi::Handle handle, const void* data, std::uint32_t count, std::uint32_t& written) override
    {
        const auto start = Clock::now();
        const ftdi::Status status = inner_.write(handle, data, count, written);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const int level = count == 513 ? bytes[1] : count == 518 && bytes[1] == 6 ? bytes[5] : -1;
        note({Event::Write, handle, start, Clock::now(), count, level});
        return status;
    }
    ftdi::Status listDevices(std::vector<ftdi::DeviceInfo>& devices) override { return inner_.listDevices(devices); }
    ftdi::Status openBySerial(const std::string& serial, ftdi::Handle& handle) override
    {
        return inner_.openBySerial(serial, handle);
    }
    ftdi::Status setBaudRate(ftdi::Handle handle, std::uint32_t baud) override { return inner_.setBaudRate(handle, baud); }
    ftdi::Status setLineProperties(ftdi::Handle handle, int dataBits, ftdi::StopBits stopBits,
                                   ftdi::Parity parity) override
    {
        return inner_.setLineProperties(handle, dataBits, stopBits, parity);
    }
    ftdi::Status setNoFlowControl(ftdi::Handle handle) override { return inner_.setNoFlowControl(handle); }
    ftdi::Status clearRts(ftdi::Handle handle) override { return inner_.clearRts(handle); }
    ftdi::Status setBreak(ftdi::Handle handle, bool on) override
    {
        const auto start = Clock::now();
        const ftdi::Status status = inner_.setBreak(handle, on);
        note({on ? Event::BreakOn : Event::BreakOff, handle, start, Clock::now(), 0, -1});
        return status;
    }
    ftdi::Status setMinimumLatency(ftdi::Handle handle) override { return inner_.setMinimumLatency(handle); }
    ftdi::Status modemStatus(ftdi::Handle handle, std::uint16_t& status) override
    {
        return inner_.modemStatus(handle, status);
    }
    ftdi::Status read(ftdi::Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                      std::chrono::milliseconds timeout) override
    {
        return inner_.read(handle, data, count, received, timeout);
    }

private:
    void note(const Event& event)
    {
        std::lock_guard held(lock_);
        events_.push_back(event);
    }

    ftdi::Driver& inner_;
    std::mutex lock_;
    std::vector<Event> events_;
};
