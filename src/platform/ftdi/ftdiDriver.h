// The FTDI USB driver as the program uses it: device listing, open/close, reset, time-outs, a
// liveness poll and a bulk write. Every call returns a status; 0 is success.
// A backend (libftdi1 on Linux; D2XX on Windows) implements Driver. The program binds one
// at start-up; tests bind a simulated one before the window is created.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ftdi {

using Status = std::uint32_t;
// Opaque device handle; 0 is no handle.
using Handle = std::uintptr_t;

// Failure statuses share the values of the D2XX library, so a D2XX backend passes its own
// through unchanged. Callers test only for Ok.
constexpr Status Ok = 0;
constexpr Status InvalidHandle = 1;
constexpr Status DeviceNotFound = 2;
constexpr Status DeviceNotOpened = 3;
constexpr Status IoError = 4;
constexpr Status InsufficientResources = 5;
constexpr Status InvalidParameter = 6;

// Every call is synchronous. A backend is used from one thread at a time (the GUI thread).
// On failure no out-parameter is changed.
class Driver {
public:
    virtual ~Driver() = default;

    // Number of attached devices.
    virtual Status countDevices(std::uint32_t& count) = 0;
    // Serial number of device `index` of the current listing, zero-terminated, in `buffer`
    // of `size` bytes (cut to fit).
    virtual Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) = 0;
    // Opens device `index` of the current listing.
    virtual Status open(std::int32_t index, Handle& handle) = 0;
    // Releases the handle; it is invalid afterwards, even when the status is a failure.
    virtual Status close(Handle handle) = 0;
    virtual Status reset(Handle handle) = 0;
    virtual Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // Bytes waiting in the receive queue; fails once the device is gone.
    virtual Status queueStatus(Handle handle, std::uint32_t& rxQueued) = 0;
    // One write of `count` bytes; `written` receives the number the device took.
    virtual Status write(Handle handle, const void* data, std::uint32_t count,
                         std::uint32_t& written) = 0;
};

// This platform's backend; lives as long as the process.
Driver& systemDriver();

// Makes `driver` the one that driver() returns. Call before the window is created, on the
// thread that will use it; `driver` must outlive every use.
void bind(Driver& driver);

// The bound driver, or systemDriver() while none has been bound.
Driver& driver();

}  // namespace ftdi
