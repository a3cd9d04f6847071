// Windows backend on FTDI's D2XX library, ftd2xx.dll, which FTDI's driver package installs.
// Facts that shape it:
// - The library is bound at run time, not when the program loads: without FTDI's driver the
//   program must still start and run without an interface. It is looked for once, at the first
//   use; when it or one of the seven functions is missing, the backend answers as if no device
//   were attached, for the rest of the run.
// - The functions are declared here from FTDI's D2XX Programmer's Guide (WINAPI, FT_STATUS an
//   unsigned long); statuses pass through unchanged, as the driver layer's values are D2XX's.
// - FT_ListDevices takes no buffer size for a serial number; it gets a buffer of 64 bytes, as in
//   the guide's examples (FTDI serial numbers are far shorter), which is then cut to the caller's.
#include "platform/ftdi/ftdiDriver.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace ftdi {

namespace {

using FT_STATUS = ULONG;
using FT_HANDLE = PVOID;

constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 0x00000001;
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

constexpr std::size_t ListingBufferSize = 64;

// The seven entry points, all present or none.
struct D2xx {
    ListDevicesFn listDevices = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResetDeviceFn resetDevice = nullptr;
    SetTimeoutsFn setTimeouts = nullptr;
    GetQueueStatusFn getQueueStatus = nullptr;
    WriteFn write = nullptr;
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

private:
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
