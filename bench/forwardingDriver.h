// A driver that passes every call on to another one: the base of the benchmarks' drivers that
// look at some calls on their way through and leave the rest alone.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/ftdi/ftdiDriver.h"

class ForwardingDriver : public ftdi::Driver {
public:
    explicit ForwardingDriver(ftdi::Driver& inner) : inner_(inner) {}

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
        return inner_.write(handle, data, count, written);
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
    ftdi::Status setBreak(ftdi::Handle handle, bool on) override { return inner_.setBreak(handle, on); }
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

protected:
    ftdi::Driver& inner_;
};
