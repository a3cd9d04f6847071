// Windows backend on FTDI's D2XX library, ftd2xx.dll, which FTDI's driver package installs.
// Facts that shape it:
// - The library is bound at run time, not when the program loads: without FTDI's driver the
//   program must still start and run without an interface. It is looked for once, at the first
//   use; when it or one of the seven functions of the bridge's own stream is missing, the backend
//   answers as if no device were attached, for the rest of the run. The other functions serve
//   only the kinds that use them: one that is missing fails its call with NotSupported, and
//   lacking() names it, so that those kinds say they cannot run while the rest works.
// - The functions are declared here from FTDI's D2XX Programmer's Guide (WINAPI, FT_STATUS an
//   unsigned long); statuses pass through unchanged, as the driver layer's values are D2XX's.
// - FT_ListDevices takes no buffer size for a serial number; it gets a buffer of 64 bytes, as in
//   the guide's examples (FTDI serial numbers are far shorter), which is then cut to the caller's.
#include "platform/ftdi/ftdiDriver.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <thread>

namespace ftdi {

namespace {

using FT_STATUS = ULONG;
using FT_HANDLE = PVOID;

constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 0x00000001;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 0x00000002;
constexpr UCHAR FT_BITS_7 = 7;
constexpr UCHAR FT_BITS_8 = 8;
constexpr UCHAR FT_STOP_BITS_1 = 0;
constexpr UCHAR FT_STOP_BITS_2 = 2;
constexpr UCHAR FT_PARITY_NONE = 0;
constexpr UCHAR FT_PARITY_ODD = 1;
constexpr UCHAR FT_PARITY_EVEN = 2;
constexpr USHORT FT_FLOW_NONE = 0x0000;
constexpr UCHAR MinimumLatencyMs = 2;  // the least the guide allows
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;

using ListDevicesFn = FT_STATUS(WINAPI*)(PVOID pvArg1, PVOID pvArg2, DWORD dwFlags);
using OpenFn = FT_STATUS(WINAPI*)(int deviceNumber, FT_HANDLE* pHandle);
using CloseFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle);
using ResetDeviceFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle);
using SetTimeoutsFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, DWORD dwReadTimeout, DWORD dwWriteTimeout);
using GetQueueStatusFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, LPDWORD lpdwAmountInRxQueue);
using WriteFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                                   LPDWORD lpdwBytesWritten);
using OpenExFn = FT_STATUS(WINAPI*)(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle);
using SetBaudRateFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, ULONG BaudRate);
using SetDataCharacteristicsFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits,
                                                    UCHAR Parity);
using SetFlowControlFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar, UCHAR XoffChar);
using HandleFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle);  // FT_ClrRts, FT_SetBreakOn, FT_SetBreakOff
using SetLatencyTimerFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, UCHAR ucTimer);
using GetModemStatusFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, ULONG* pModemStatus);
using ReadFn = FT_STATUS(WINAPI*)(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpdwBytesReturned);

constexpr std::size_t ListingBufferSize = 64;

// The entry points: the first seven all present or none; the others each where the library has it.
struct D2xx {
    ListDevicesFn listDevices = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResetDeviceFn resetDevice = nullptr;
    SetTimeoutsFn setTimeouts = nullptr;
    GetQueueStatusFn getQueueStatus = nullptr;
    WriteFn write = nullptr;
    OpenExFn openEx = nullptr;
    SetBaudRateFn setBaudRate = nullptr;
    SetDataCharacteristicsFn setDataCharacteristics = nullptr;
    SetFlowControlFn setFlowControl = nullptr;
    HandleFn clrRts = nullptr;
    HandleFn setBreakOn = nullptr;
    HandleFn setBreakOff = nullptr;
    SetLatencyTimerFn setLatencyTimer = nullptr;
    GetModemStatusFn getModemStatus = nullptr;
    ReadFn read = nullptr;
};

template <typename Fn>
bool take(HMODULE library, const char* name, Fn& fn)
{
    // GetProcAddress gives a generic FARPROC; the guide gives each function's true type.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return fn != nullptr;
}

// Loads ftd2xx.dll from the system folder, where FTDI's driver package puts it, or else from
// the program's own folder (a portable copy beside the program, and the tests' stand-in); never
// from the current folder or PATH, where anyone may have left a DLL of that name. Nothing when
// the library or one of its functions is missing.
D2xx bindLibrary()
{
    HMODULE library = LoadLibraryExA("ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        library = LoadLibraryExA("ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (library == nullptr)
        return {};
    D2xx d2xx;
    const bool complete = take(library, "FT_ListDevices", d2xx.listDevices) &&
                          take(library, "FT_Open", d2xx.open) &&
                          take(library, "FT_Close", d2xx.close) &&
                          take(library, "FT_ResetDevice", d2xx.resetDevice) &&
                          take(library, "FT_SetTimeouts", d2xx.setTimeouts) &&
                          take(library, "FT_GetQueueStatus", d2xx.getQueueStatus) &&
                          take(library, "FT_Write", d2xx.write);
    if (!complete) {
        FreeLibrary(library);
        return {};
    }
    take(library, "FT_OpenEx", d2xx.openEx);
    take(library, "FT_SetBaudRate", d2xx.setBaudRate);
    take(library, "FT_SetDataCharacteristics", d2xx.setDataCharacteristics);
    take(library, "FT_SetFlowControl", d2xx.setFlowControl);
    take(library, "FT_ClrRts", d2xx.clrRts);
    take(library, "FT_SetBreakOn", d2xx.setBreakOn);
    take(library, "FT_SetBreakOff", d2xx.setBreakOff);
    take(library, "FT_SetLatencyTimer", d2xx.setLatencyTimer);
    take(library, "FT_GetModemStatus", d2xx.getModemStatus);
    take(library, "FT_Read", d2xx.read);
    return d2xx;  // kept loaded for the life of the process
}

FT_HANDLE toD2xx(Handle handle)
{
    return reinterpret_cast<FT_HANDLE>(handle);
}

class D2xxDriver final : public Driver {
public:
    // Constructed at the first use of the backend (systemDriver()).
    D2xxDriver()
        : d2xx_(bindLibrary())
        , bound_(d2xx_.listDevices != nullptr)
    {
    }

    Status countDevices(std::uint32_t& count) override
    {
        if (!bound_) {
            count = 0;
            return Ok;
        }
        DWORD listed = 0;
        const Status status = d2xx_.listDevices(&listed, nullptr, FT_LIST_NUMBER_ONLY);
        if (status == Ok)
            count = listed;
        return status;
    }

    Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) override
    {
        if (!bound_)
            return DeviceNotFound;
        if (buffer == nullptr || size == 0)
            return InvalidParameter;
        char serial[ListingBufferSize] = {};
        // With FT_LIST_BY_INDEX the first argument is the index itself, not a pointer.
        const Status status = d2xx_.listDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)),
                                                serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
        if (status != Ok)
            return status;
        serial[ListingBufferSize - 1] = '\0';
        const std::size_t length = std::min(std::strlen(serial), size - 1);
        std::memcpy(buffer, serial, length);
        buffer[length] = '\0';
        return Ok;
    }

    Status open(std::int32_t index, Handle& handle) override
    {
        if (!bound_)
            return DeviceNotFound;
        FT_HANDLE opened = nullptr;
        const Status status = d2xx_.open(index, &opened);
        if (status == Ok)
            handle = reinterpret_cast<Handle>(opened);
        return status;
    }

    // No handle can exist without the library, so the handle calls below refuse it then.
    Status close(Handle handle) override
    {
        return bound_ ? d2xx_.close(toD2xx(handle)) : InvalidHandle;
    }

    Status reset(Handle handle) override
    {
        return bound_ ? d2xx_.resetDevice(toD2xx(handle)) : InvalidHandle;
    }

    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return bound_ ? d2xx_.setTimeouts(toD2xx(handle), readMs, writeMs) : InvalidHandle;
    }

    Status queueStatus(Handle handle, std::uint32_t& rxQueued) override
    {
        if (!bound_)
            return InvalidHandle;
        DWORD queued = 0;
        const Status status = d2xx_.getQueueStatus(toD2xx(handle), &queued);
        if (status == Ok)
            rxQueued = queued;
        return status;
    }

    Status write(Handle handle, const void* data, std::uint32_t count,
                 std::uint32_t& written) override
    {
        if (!bound_)
            return InvalidHandle;
        DWORD sent = 0;
        // FT_Write does not write to the buffer; the guide declares it without const.
        const Status status = d2xx_.write(toD2xx(handle), const_cast<void*>(data), count, &sent);
        if (status == Ok)
            written = sent;
        return status;
    }

    Status listDevices(std::vector<DeviceInfo>& devices) override
    {
        std::uint32_t count = 0;
        if (const Status status = countDevices(count); status != Ok)
            return status;
        std::vector<DeviceInfo> listed;
        for (std::uint32_t i = 0; i < count; ++i) {
            DeviceInfo info;
            info.serial = listedText(i, FT_OPEN_BY_SERIAL_NUMBER);
            info.description = listedText(i, FT_OPEN_BY_DESCRIPTION);
            listed.push_back(std::move(info));
        }
        devices = std::move(listed);
        return Ok;
    }

    Status openBySerial(const std::string& serial, Handle& handle) override
    {
        if (!bound_)
            return DeviceNotFound;
        if (d2xx_.openEx == nullptr)
            return NotSupported;
        FT_HANDLE opened = nullptr;
        const Status status = d2xx_.openEx(const_cast<char*>(serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &opened);
        if (status == Ok)
            handle = reinterpret_cast<Handle>(opened);
        return status;
    }

    Status setBaudRate(Handle handle, std::uint32_t baud) override
    {
        if (!bound_)
            return InvalidHandle;
        return d2xx_.setBaudRate != nullptr ? d2xx_.setBaudRate(toD2xx(handle), baud) : NotSupported;
    }

    Status setLineProperties(Handle handle, int dataBits, StopBits stopBits, Parity parity) override
    {
        if (!bound_)
            return InvalidHandle;
        if (dataBits != 7 && dataBits != 8)
            return InvalidParameter;
        if (d2xx_.setDataCharacteristics == nullptr)
            return NotSupported;
        return d2xx_.setDataCharacteristics(toD2xx(handle), dataBits == 7 ? FT_BITS_7 : FT_BITS_8,
                                            stopBits == StopBits::Two ? FT_STOP_BITS_2 : FT_STOP_BITS_1,
                                            parity == Parity::Odd    ? FT_PARITY_ODD
                                            : parity == Parity::Even ? FT_PARITY_EVEN
                                                                     : FT_PARITY_NONE);
    }

    Status setNoFlowControl(Handle handle) override
    {
        if (!bound_)
            return InvalidHandle;
        return d2xx_.setFlowControl != nullptr ? d2xx_.setFlowControl(toD2xx(handle), FT_FLOW_NONE, 0, 0) : NotSupported;
    }

    Status clearRts(Handle handle) override
    {
        if (!bound_)
            return InvalidHandle;
        return d2xx_.clrRts != nullptr ? d2xx_.clrRts(toD2xx(handle)) : NotSupported;
    }

    Status setBreak(Handle handle, bool on) override
    {
        if (!bound_)
            return InvalidHandle;
        const HandleFn set = on ? d2xx_.setBreakOn : d2xx_.setBreakOff;
        return set != nullptr ? set(toD2xx(handle)) : NotSupported;
    }

    Status setMinimumLatency(Handle handle) override
    {
        if (!bound_)
            return InvalidHandle;
        return d2xx_.setLatencyTimer != nullptr ? d2xx_.setLatencyTimer(toD2xx(handle), MinimumLatencyMs) : NotSupported;
    }

    Status modemStatus(Handle handle, std::uint16_t& status) override
    {
        if (!bound_)
            return InvalidHandle;
        if (d2xx_.getModemStatus == nullptr)
            return NotSupported;
        ULONG polled = 0;
        const Status result = d2xx_.getModemStatus(toD2xx(handle), &polled);
        if (result == Ok)
            status = static_cast<std::uint16_t>(polled & 0xFFFF);
        return result;
    }

    // FT_Read waits for all the bytes asked for, up to the read time-out that FT_SetTimeouts set
    // for the whole handle; asking only for what the receive queue holds keeps that time-out
    // untouched.
    Status read(Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                std::chrono::milliseconds timeout) override
    {
        if (!bound_)
            return InvalidHandle;
        if (d2xx_.read == nullptr)
            return NotSupported;
        if (data == nullptr)
            return InvalidParameter;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint32_t got = 0;
        while (got < count) {
            DWORD queued = 0;
            if (const Status status = d2xx_.getQueueStatus(toD2xx(handle), &queued); status != Ok)
                return status;
            if (queued > 0) {
                DWORD n = 0;
                const DWORD asked = std::min<DWORD>(queued, count - got);
                if (const Status status = d2xx_.read(toD2xx(handle), bytes + got, asked, &n); status != Ok)
                    return status;
                got += n;
                continue;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        received = got;
        return Ok;
    }

    // Without the library nothing can run, and no kind is singled out.
    std::string lacking(Extras extras) const override
    {
        if (!bound_)
            return {};
        const std::pair<Extras, std::pair<bool, const char*>> functions[] = {
            {OpenBySerialCall, {d2xx_.openEx != nullptr, "FT_OpenEx"}},
            {BaudRateCall, {d2xx_.setBaudRate != nullptr, "FT_SetBaudRate"}},
            {LinePropertiesCall, {d2xx_.setDataCharacteristics != nullptr, "FT_SetDataCharacteristics"}},
            {FlowControlCall, {d2xx_.setFlowControl != nullptr, "FT_SetFlowControl"}},
            {RtsCall, {d2xx_.clrRts != nullptr, "FT_ClrRts"}},
            {BreakCall, {d2xx_.setBreakOn != nullptr, "FT_SetBreakOn"}},
            {BreakCall, {d2xx_.setBreakOff != nullptr, "FT_SetBreakOff"}},
            {LatencyCall, {d2xx_.setLatencyTimer != nullptr, "FT_SetLatencyTimer"}},
            {ModemStatusCall, {d2xx_.getModemStatus != nullptr, "FT_GetModemStatus"}},
            {ReadCall, {d2xx_.read != nullptr, "FT_Read"}},
        };
        std::string missing;
        for (const auto& [extra, function] : functions)
            if ((extras & extra) != 0 && !function.first)
                missing += (missing.empty() ? "" : ", ") + std::string(function.second);
        return missing;
    }

private:
    // The serial number or the description of listed device `index`; empty when it cannot be read.
    std::string listedText(std::uint32_t index, DWORD which) const
    {
        char text[ListingBufferSize] = {};
        // With FT_LIST_BY_INDEX the first argument is the index itself, not a pointer.
        if (d2xx_.listDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), text,
                              FT_LIST_BY_INDEX | which) != Ok)
            return {};
        text[ListingBufferSize - 1] = '\0';
        return text;
    }

    const D2xx d2xx_;
    const bool bound_;
};

}  // namespace

Driver& systemDriver()
{
    static D2xxDriver driver;  // binds the library at the first use
    return driver;
}

}  // namespace ftdi
