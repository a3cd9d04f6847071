// A simulated FTDI driver for tests and benchmarks: devices with serial numbers are attached
// and detached while the program runs, any call can be made to fail, and every call and every
// written buffer is recorded. Safe to drive from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ftdi/ftdiDriver.h"

namespace ftdi {

class SimulatedDriver final : public Driver {
public:
    enum class Call { CountDevices, SerialNumber, Open, Close, Reset, SetTimeouts, QueueStatus, Write };

    struct Record {
        Call call;
        Handle handle;         // for open, the new handle; 0 for the listing calls
        std::uint32_t value;   // index for SerialNumber and Open, byte count for Write
        Status status;
    };

    struct Written {
        Handle handle;
        std::vector<std::uint8_t> bytes;
    };

    // Adds a device at the end of the listing.
    void attach(const std::string& serial);
    // Removes the device; its open handles fail from now on (close still releases them).
    // False when no device has that serial.
    bool detach(const std::string& serial);

    // From now on the next `times` calls of `call` fail with `status` (times < 0: all of them),
    // without any other effect.
    void fail(Call call, Status status = IoError, int times = -1);
    void clearFailures();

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

private:
    struct Device {
        int id;
        std::string serial;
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
    Status record(Call call, Handle handle, std::uint32_t value, Status status);
    // The open handle, or null; `live` tells whether its device is still attached.
    const OpenHandle* lookup(Handle handle, bool& live) const;

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::vector<OpenHandle> handles_;
    std::vector<Failure> failures_;
    std::vector<Record> calls_;
    std::vector<Written> writes_;
    bool keepBytes_ = true;
    int nextDeviceId_ = 1;
    Handle nextHandle_ = 1;
};

}  // namespace ftdi
