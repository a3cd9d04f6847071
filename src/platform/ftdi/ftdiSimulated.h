// A simulated FTDI driver for tests and benchmarks: devices with serial numbers are attached
// and detached while the program runs, any call can be made to fail or be lacking, and every
// call (with the thread that made it) and every written buffer is recorded. Safe to drive from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftdi/ftdiDriver.h"

namespace ftdi {

class SimulatedDriver : public Driver {
public:
    enum class Call {
        CountDevices, SerialNumber, Open, Close, Reset, SetTimeouts, QueueStatus, Write,
        ListDevices, OpenBySerial, SetBaudRate, SetLineProperties, SetNoFlowControl, ClearRts, SetBreak,
        SetMinimumLatency, ModemStatus, Read,
    };

    struct Record {
        Call call;
        Handle handle;         // for open, the new handle; 0 for the listing calls
        // Index for SerialNumber and Open, byte count for Write and Read, the baud rate, 1 for a
        // break set on and 0 for one set off, data bits * 100 + stop bits * 10 + parity.
        std::uint32_t value;
        Status status;
        std::chrono::steady_clock::time_point at;  // when the call returned
        std::thread::id thread;                    // that made the call
    };

    struct Written {
        Handle handle;
        std::vector<std::uint8_t> bytes;
    };

    // Adds a device at the end of the listing.
    void attach(const std::string& serial, const std::string& description = "FT232R USB UART");
    // Bytes that reads on the device's handles receive from now on, after what is queued already.
    void queueReceived(const std::string& serial, const std::vector<std::uint8_t>& bytes);
    // Removes the device; its open handles fail from now on (close still releases them).
    // False when no device has that serial.
    bool detach(const std::string& serial);

    // From now on the next `times` calls of `call` fail with `status` (times < 0: all of them),
    // without any other effect.
    void fail(Call call, Status status = IoError, int times = -1);
    void clearFailures();
    // From now on the calls of `extras` fail with NotSupported, and lacking() names them, as a
    // D2XX library without those functions does.
    void lack(Extras extras);

    // False: writes are counted in the call record but their bytes are not kept.
    void keepWrittenBytes(bool keep);

    std::vector<Record> calls() const;
    std::vector<Written> writes() const;
    std::size_t count(Call call) const;
    void clearRecords();
    // Handles given out by open and not yet closed.
    std::size_t openHandles() const;

    Status countDevices(std::uint32_t& count) override;
    Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) override;
    Status open(std::int32_t index, Handle& handle) override;
    Status close(Handle handle) override;
    Status reset(Handle handle) override;
    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    Status queueStatus(Handle handle, std::uint32_t& rxQueued) override;
    Status write(Handle handle, const void* data, std::uint32_t count,
                 std::uint32_t& written) override;
    Status listDevices(std::vector<DeviceInfo>& devices) override;
    Status openBySerial(const std::string& serial, Handle& handle) override;
    Status setBaudRate(Handle handle, std::uint32_t baud) override;
    Status setLineProperties(Handle handle, int dataBits, StopBits stopBits, Parity parity) override;
    Status setNoFlowControl(Handle handle) override;
    Status clearRts(Handle handle) override;
    Status setBreak(Handle handle, bool on) override;
    Status setMinimumLatency(Handle handle) override;
    Status modemStatus(Handle handle, std::uint16_t& status) override;
    Status read(Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                std::chrono::milliseconds timeout) override;
    std::string lacking(Extras extras) const override;

private:
    struct Device {
        int id;
        std::string serial;
        std::string description;
        std::deque<std::uint8_t> received;
    };
    struct OpenHandle {
        Handle handle;
        int deviceId;
    };
    struct Failure {
        Call call;
        Status status;
        int times;
    };

    // All below guarded by mutex_.
    Status injected(Call call);
    // NotSupported where `call` belongs to a lacking extra, else injected(call).
    Status available(Call call);
    Status record(Call call, Handle handle, std::uint32_t value, Status status);
    // The open handle, or null; `live` tells whether its device is still attached.
    const OpenHandle* lookup(Handle handle, bool& live) const;
    // A call on a handle that only succeeds or fails: injected, unknown handle, device gone.
    Status onHandle(Call call, Handle handle, std::uint32_t value);
    Status openDevice(Call call, std::size_t index, std::uint32_t value, Handle& handle);

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::vector<OpenHandle> handles_;
    std::vector<Failure> failures_;
    std::vector<Record> calls_;
    std::vector<Written> writes_;
    bool keepBytes_ = true;
    Extras lacking_ = 0;
    int nextDeviceId_ = 1;
    Handle nextHandle_ = 1;
};

}  // namespace ftdi
