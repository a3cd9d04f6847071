// The FTDI USB driver as the program uses it: device listing, open/close, reset, time-outs, a
// liveness poll and a bulk write; for the interfaces chosen by serial number also the serial
// line (baud rate, line properties, break, flow control, RTS, latency timer, modem status) and
// reads with a time-out. Every call returns a status; 0 is success.
// A backend (libftdi1 on Linux; D2XX on Windows) implements Driver. The program binds one
// at start-up; tests bind a simulated one before the window is created.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
constexpr Status NotSupported = 17;  // the backend lacks the call (a D2XX library without it)

// The calls beyond the seven of the bridge's own stream (count, serial number, open, close, reset,
// time-outs, queue status, write), which only some kinds of interface need. A backend may lack
// some of them (an incomplete D2XX library); those calls then fail with NotSupported.
enum Extra : unsigned {
    OpenBySerialCall = 1u << 0,
    BaudRateCall = 1u << 1,
    LinePropertiesCall = 1u << 2,
    FlowControlCall = 1u << 3,
    RtsCall = 1u << 4,
    BreakCall = 1u << 5,
    LatencyCall = 1u << 6,
    ModemStatusCall = 1u << 7,
    ReadCall = 1u << 8,
};
using Extras = unsigned;  // Extra values or'ed together

// One attached device as a listing shows it.
struct DeviceInfo {
    std::string serial;
    std::string description;  // the USB product string, such as "FT232R USB UART"
};

// Serial line settings as DMX512 needs them.
enum class StopBits { One, Two };
enum class Parity { None, Odd, Even };

// Line status bit of modemStatus(): the transmitter holds no byte any more, so the last one has
// left the wire.
constexpr std::uint16_t TransmitterEmpty = 0x4000;

// Every call is synchronous. The listing calls and open may come from any thread; the calls on
// one handle come from one thread at a time (the thread that owns it), and different handles
// may be used from different threads at once.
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

    // Serial numbers and descriptions of the attached devices, in listing order.
    virtual Status listDevices(std::vector<DeviceInfo>& devices) = 0;
    // Opens the device with this serial number, wherever it is in the listing.
    virtual Status openBySerial(const std::string& serial, Handle& handle) = 0;
    virtual Status setBaudRate(Handle handle, std::uint32_t baud) = 0;
    virtual Status setLineProperties(Handle handle, int dataBits, StopBits stopBits, Parity parity) = 0;
    virtual Status setNoFlowControl(Handle handle) = 0;
    virtual Status clearRts(Handle handle) = 0;
    // Holds the line in the break state (on) or releases it, with the line properties last set.
    virtual Status setBreak(Handle handle, bool on) = 0;
    // The shortest latency timer the driver allows: D2XX takes 2 ms at least, libftdi 1 ms.
    virtual Status setMinimumLatency(Handle handle) = 0;
    // Modem status in the low byte, line status in the high byte (TransmitterEmpty among it).
    virtual Status modemStatus(Handle handle, std::uint16_t& status) = 0;
    // Reads until `count` bytes have come or `timeout` has passed; `received` is how many came.
    virtual Status read(Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                        std::chrono::milliseconds timeout) = 0;

    // Which of `extras` this backend lacks, as the names of its library's functions ("FT_SetBreakOn,
    // FT_SetBreakOff"); empty when it has them all.
    virtual std::string lacking(Extras extras) const
    {
        static_cast<void>(extras);
        return {};
    }
};

// This platform's backend; lives as long as the process.
Driver& systemDriver();

// Makes `driver` the one that driver() returns. Call before the window and the USB outputs are
// created; `driver` must outlive every use.
void bind(Driver& driver);

// The bound driver, or systemDriver() while none has been bound.
Driver& driver();

}  // namespace ftdi
