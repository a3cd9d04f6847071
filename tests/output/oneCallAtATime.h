// A driver that passes every call on to another one call at a time. umockdev's preload library
// cannot serve usbfs requests from two threads at once (its ioctl socket ends), nor while the test
// bed plugs or unplugs a device (a request goes unanswered), so the tests of several interfaces,
// each on its own thread, reach the emulated chips through this, and change the test bed between
// two calls (between()). A read is made of short reads, so that a widget's bounded wait does not
// hold up the other interfaces.
#pragma once

#include <mutex>
#include <thread>

#include "platform/ftdi/ftdiDriver.h"

class OneCallAtATime final : public ftdi::Driver {
public:
    explicit OneCallAtATime(ftdi::Driver& inner) : inner_(inner) {}

    ftdi::Status countDevices(std::uint32_t& count) override { return call([&] { return inner_.countDevices(count); }); }
    ftdi::Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) override
    {
        return call([&] { return inner_.serialNumber(index, buffer, size); });
    }
    ftdi::Status open(std::int32_t index, ftdi::Handle& handle) override
    {
        return call([&] { return inner_.open(index, handle); });
    }
    ftdi::Status close(ftdi::Handle handle) override { return call([&] { return inner_.close(handle); }); }
    ftdi::Status reset(ftdi::Handle handle) override { return call([&] { return inner_.reset(handle); }); }
    ftdi::Status setTimeouts(ftdi::Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return call([&] { return inner_.setTimeouts(handle, readMs, writeMs); });
    }
    ftdi::Status queueStatus(ftdi::Handle handle, std::uint32_t& rxQueued) override
    {
        return call([&] { return inner_.queueStatus(handle, rxQueued); });
    }
    ftdi::Status write(ftdi::Handle handle, const void* data, std::uint32_t count, std::uint32_t& written) override
    {
        return call([&] { return inner_.write(handle, data, count, written); });
    }
    ftdi::Status listDevices(std::vector<ftdi::DeviceInfo>& devices) override
    {
        return call([&] { return inner_.listDevices(devices); });
    }
    ftdi::Status openBySerial(const std::string& serial, ftdi::Handle& handle) override
    {
        return call([&] { return inner_.openBySerial(serial, handle); });
    }
    ftdi::Status setBaudRate(ftdi::Handle handle, std::uint32_t baud) override
    {
        return call([&] { return inner_.setBaudRate(handle, baud); });
    }
    ftdi::Status setLineProperties(ftdi::Handle handle, int dataBits, ftdi::StopBits stopBits,
                                   ftdi::Parity parity) override
    {
        return call([&] { return inner_.setLineProperties(handle, dataBits, stopBits, parity); });
    }
    ftdi::Status setNoFlowControl(ftdi::Handle handle) override
    {
        return call([&] { return inner_.setNoFlowControl(handle); });
    }
    ftdi::Status clearRts(ftdi::Handle handle) override { return call([&] { return inner_.clearRts(handle); }); }
    ftdi::Status setBreak(ftdi::Handle handle, bool on) override
    {
        return call([&] { return inner_.setBreak(handle, on); });
    }
    ftdi::Status setMinimumLatency(ftdi::Handle handle) override
    {
        return call([&] { return inner_.setMinimumLatency(handle); });
    }
    ftdi::Status modemStatus(ftdi::Handle handle, std::uint16_t& status) override
    {
        return call([&] { return inner_.modemStatus(handle, status); });
    }
    ftdi::Status read(ftdi::Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                      std::chrono::milliseconds timeout) override
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint32_t got = 0;
        while (got < count) {
            std::uint32_t n = 0;
            const ftdi::Status status =
                call([&] { return inner_.read(handle, bytes + got, count - got, n, std::chrono::milliseconds(0)); });
            if (status != ftdi::Ok)
                return status;
            got += n;
            if (got < count && std::chrono::steady_clock::now() >= deadline)
                break;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        received = got;
        return ftdi::Ok;
    }

    // Runs `change` while no call is under way.
    template <typename Fn>
    void between(Fn change)
    {
        std::lock_guard turn(turn_);
        change();
    }

private:
    template <typename Fn>
    ftdi::Status call(Fn fn)
    {
        std::lock_guard turn(turn_);
        return fn();
    }

    ftdi::Driver& inner_;
    std::mutex turn_;
};
