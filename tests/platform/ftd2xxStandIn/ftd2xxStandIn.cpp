// A stand-in for FTDI's ftd2xx.dll, for tests only: the seven D2XX functions the program uses,
// exported under the vendor's undecorated names, over simulated devices that the tests attach,
// detach and make fail through the steering exports of standInControl.h. Every call is recorded.
// Built with STAND_IN_WITHOUT_FT_WRITE it lacks FT_Write, as a broken installation might.
// Beside an unchanged program, which cannot steer it, the environment does (standInControl.h).
#include "standInControl.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define STAND_IN_EXPORT extern "C" __declspec(dllexport)

namespace {

using FT_STATUS = ULONG;
using FT_HANDLE = PVOID;

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;

constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 0x00000001;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;

// The most a serial query writes, terminating zero included (the caller's buffer has no size).
constexpr std::size_t SerialBytes = 64;

struct Device {
    int id;
    std::string serial;
};
struct OpenHandle {
    std::uintptr_t handle;
    int deviceId;
};
struct Failure {
    int call;
    FT_STATUS status;
    int times;
};
struct Written {
    std::uintptr_t handle;
    std::vector<std::uint8_t> bytes;
};

// All state of the simulated devices; every export holds the lock.
std::mutex mutex;
std::vector<Device> devices;
std::vector<OpenHandle> handles;
std::vector<Failure> failures;
std::vector<StandInRecord> calls;
std::vector<Written> writes;
int nextDeviceId = 1;
std::uintptr_t nextHandle = 0x1000;  // opaque values, never dereferenced
bool recording = true;
HANDLE writeLog = INVALID_HANDLE_VALUE;  // StandInWriteLog's file, when it is set

std::string environment(const char* name)
{
    char value[1024];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// Appends a write to the write log: its length (4 bytes, little-endian), then its bytes. One
// WriteFile per write, so that a reader sees whole records or a cut last one.
[[maybe_unused]] void logWrite(const std::uint8_t* bytes, DWORD count)  // not in the build without FT_Write
{
    if (writeLog == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::uint8_t> record(4 + count);
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    std::memcpy(record.data() + 4, bytes, count);
    DWORD done = 0;
    WriteFile(writeLog, record.data(), static_cast<DWORD>(record.size()), &done, nullptr);
}

// A program run: the devices and the write log that the environment names, and no records kept
// in memory, which nobody in the program reads.
void configureFromEnvironment()
{
    const std::string serials = environment(StandInDevices);
    for (std::size_t start = 0; start < serials.size();) {
        const std::size_t comma = std::min(serials.find(',', start), serials.size());
        if (comma > start)
            devices.push_back({nextDeviceId++, serials.substr(start, comma - start)});
        start = comma + 1;
    }
    const std::string logPath = environment(StandInWriteLog);
    if (!logPath.empty())
        writeLog = CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!serials.empty() || !logPath.empty())
        recording = false;
}

FT_STATUS injected(int call)
{
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (it->call != call || it->times == 0)
            continue;
        const FT_STATUS status = it->status;
        if (it->times > 0 && --it->times == 0)
            failures.erase(it);
        return status;
    }
    return FT_OK;
}

FT_STATUS record(int call, std::uintptr_t handle, std::uint32_t value, FT_STATUS status)
{
    if (recording)
        calls.push_back({call, handle, value, status});
    return status;
}

// The status of a call on `handle` that nothing injected: unknown handle, or device gone.
FT_STATUS handleStatus(FT_HANDLE ftHandle)
{
    const auto handle = reinterpret_cast<std::uintptr_t>(ftHandle);
    const auto it = std::find_if(handles.begin(), handles.end(),
                                 [handle](const OpenHandle& h) { return h.handle == handle; });
    if (it == handles.end())
        return FT_INVALID_HANDLE;
    const bool live = std::any_of(devices.begin(), devices.end(),
                                  [&](const Device& d) { return d.id == it->deviceId; });
    return live ? FT_OK : FT_IO_ERROR;
}

FT_STATUS onHandle(int call, FT_HANDLE ftHandle, std::uint32_t value)
{
    FT_STATUS status = injected(call);
    if (status == FT_OK)
        status = handleStatus(ftHandle);
    return record(call, reinterpret_cast<std::uintptr_t>(ftHandle), value, status);
}

}  // namespace

// --- The D2XX functions ---

STAND_IN_EXPORT FT_STATUS WINAPI FT_ListDevices(PVOID pvArg1, PVOID pvArg2, DWORD dwFlags)
{
    std::lock_guard lock(mutex);
    if (dwFlags == FT_LIST_NUMBER_ONLY) {
        FT_STATUS status = injected(StandInCountDevices);
        if (status == FT_OK && pvArg1 == nullptr)
            status = FT_INVALID_PARAMETER;
        if (status == FT_OK)
            *static_cast<DWORD*>(pvArg1) = static_cast<DWORD>(devices.size());
        return record(StandInCountDevices, 0, 0, status);
    }
    if (dwFlags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER)) {
        const auto index = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pvArg1));
        FT_STATUS status = injected(StandInSerialNumber);
        if (status == FT_OK && pvArg2 == nullptr)
            status = FT_INVALID_PARAMETER;
        if (status == FT_OK && index >= devices.size())
            status = FT_DEVICE_NOT_FOUND;
        if (status == FT_OK) {
            const std::string& serial = devices[index].serial;
            const std::size_t length = std::min(serial.size(), SerialBytes - 1);
            std::memcpy(pvArg2, serial.data(), length);
            static_cast<char*>(pvArg2)[length] = '\0';
        }
        return record(StandInSerialNumber, 0, index, status);
    }
    return FT_INVALID_PARAMETER;  // listings the program never asks for
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    std::lock_guard lock(mutex);
    FT_STATUS status = injected(StandInOpen);
    if (status == FT_OK && pHandle == nullptr)
        status = FT_INVALID_PARAMETER;
    if (status == FT_OK && (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= devices.size()))
        status = FT_DEVICE_NOT_FOUND;
    // Like the vendor's driver, a device that is open already cannot be opened again.
    if (status == FT_OK) {
        const int id = devices[static_cast<std::size_t>(deviceNumber)].id;
        if (std::any_of(handles.begin(), handles.end(), [id](const OpenHandle& h) { return h.deviceId == id; }))
            status = FT_DEVICE_NOT_OPENED;
    }
    std::uintptr_t opened = 0;
    if (status == FT_OK) {
        opened = nextHandle++;
        handles.push_back({opened, devices[static_cast<std::size_t>(deviceNumber)].id});
        *pHandle = reinterpret_cast<FT_HANDLE>(opened);
    }
    return record(StandInOpen, opened, static_cast<std::uint32_t>(deviceNumber), status);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle)
{
    std::lock_guard lock(mutex);
    const auto handle = reinterpret_cast<std::uintptr_t>(ftHandle);
    FT_STATUS status = injected(StandInClose);
    // Released whatever the status, as the vendor's driver does.
    if (std::erase_if(handles, [handle](const OpenHandle& h) { return h.handle == handle; }) == 0)
        status = FT_INVALID_HANDLE;
    return record(StandInClose, handle, 0, status);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInReset, ftHandle, 0);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE ftHandle, DWORD dwReadTimeout, DWORD)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetTimeouts, ftHandle, dwReadTimeout);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_GetQueueStatus(FT_HANDLE ftHandle, LPDWORD lpdwAmountInRxQueue)
{
    std::lock_guard lock(mutex);
    const FT_STATUS status = onHandle(StandInQueueStatus, ftHandle, 0);
    if (status == FT_OK && lpdwAmountInRxQueue != nullptr)
        *lpdwAmountInRxQueue = 0;
    return status;
}

#ifndef STAND_IN_WITHOUT_FT_WRITE
STAND_IN_EXPORT FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                                          LPDWORD lpdwBytesWritten)
{
    std::lock_guard lock(mutex);
    FT_STATUS status = injected(StandInWrite);
    if (status == FT_OK)
        status = handleStatus(ftHandle);
    if (status == FT_OK && ((lpBuffer == nullptr && dwBytesToWrite != 0) || lpdwBytesWritten == nullptr))
        status = FT_INVALID_PARAMETER;
    const auto handle = reinterpret_cast<std::uintptr_t>(ftHandle);
    if (status == FT_OK) {
        const auto* bytes = static_cast<const std::uint8_t*>(lpBuffer);
        if (recording)
            writes.push_back({handle, std::vector<std::uint8_t>(bytes, bytes + dwBytesToWrite)});
        logWrite(bytes, dwBytesToWrite);
        *lpdwBytesWritten = dwBytesToWrite;
    }
    return record(StandInWrite, handle, dwBytesToWrite, status);
}
#endif

// --- Loading ---

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // Only kernel32 is called here: environment variables and creating a file are safe under the
    // loader lock.
    if (reason == DLL_PROCESS_ATTACH)
        configureFromEnvironment();
    else if (reason == DLL_PROCESS_DETACH && writeLog != INVALID_HANDLE_VALUE)
        CloseHandle(writeLog);
    return TRUE;
}

// --- Steering ---

STAND_IN_EXPORT void standIn_reset()
{
    std::lock_guard lock(mutex);
    devices.clear();
    handles.clear();
    failures.clear();
    calls.clear();
    writes.clear();
    recording = true;
}

STAND_IN_EXPORT void standIn_keepRecords(int keep)
{
    std::lock_guard lock(mutex);
    recording = keep != 0;
}

STAND_IN_EXPORT void standIn_attach(const char* serial)
{
    std::lock_guard lock(mutex);
    devices.push_back({nextDeviceId++, serial});
}

STAND_IN_EXPORT int standIn_detach(const char* serial)
{
    std::lock_guard lock(mutex);
    return std::erase_if(devices, [serial](const Device& d) { return d.serial == serial; }) != 0;
}

STAND_IN_EXPORT void standIn_fail(int call, std::uint32_t status, int times)
{
    std::lock_guard lock(mutex);
    failures.push_back({call, status, times});
}

STAND_IN_EXPORT void standIn_clearFailures()
{
    std::lock_guard lock(mutex);
    failures.clear();
}

STAND_IN_EXPORT std::uint32_t standIn_openHandles()
{
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(handles.size());
}

STAND_IN_EXPORT std::uint32_t standIn_callCount()
{
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(calls.size());
}

STAND_IN_EXPORT int standIn_call(std::uint32_t index, StandInRecord* record)
{
    std::lock_guard lock(mutex);
    if (index >= calls.size() || record == nullptr)
        return 0;
    *record = calls[index];
    return 1;
}

STAND_IN_EXPORT std::uint32_t standIn_writeCount()
{
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(writes.size());
}

STAND_IN_EXPORT std::uint32_t standIn_write(std::uint32_t index, std::uintptr_t* handle, std::uint8_t* bytes,
                                            std::uint32_t size)
{
    std::lock_guard lock(mutex);
    if (index >= writes.size())
        return 0;
    const Written& w = writes[index];
    if (handle != nullptr)
        *handle = w.handle;
    if (bytes != nullptr)
        std::memcpy(bytes, w.bytes.data(), std::min<std::size_t>(size, w.bytes.size()));
    return static_cast<std::uint32_t>(w.bytes.size());
}

STAND_IN_EXPORT void standIn_clearRecords()
{
    std::lock_guard lock(mutex);
    calls.clear();
    writes.clear();
}
