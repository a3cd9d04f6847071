// A stand-in for FTDI's ftd2xx.dll, for tests only: the D2XX functions the program uses,
// exported under the vendor's undecorated names, over simulated devices that the tests attach,
// detach and make fail through the steering exports of standInControl.h. Every call is recorded.
// Built with STAND_IN_WITHOUT_FT_WRITE it lacks FT_Write, as a broken installation might, and with
// STAND_IN_WITHOUT_FT_SETBREAKON FT_SetBreakOn, which only the Open DMX cables need.
// Beside an unchanged program, which cannot steer it, the environment does (standInControl.h).
#include "standInControl.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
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
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 0x00000002;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;

// The most a serial query writes, terminating zero included (the caller's buffer has no size).
constexpr std::size_t SerialBytes = 64;

struct Device {
    int id;
    std::string serial;
    std::string description = "FT232R USB UART";
    bool widget = false;
    std::vector<std::uint8_t> received{};  // what reads take next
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

std::int64_t microsecondsNow()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counter.QuadPart / frequency.QuadPart * 1000000 + counter.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

// The items of a list separated by commas.
std::vector<std::string> items(const std::string& list)
{
    std::vector<std::string> found;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            found.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return found;
}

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
    const std::vector<std::string> widgets = items(environment(StandInWidgets));
    for (const std::string& item : items(serials)) {
        const std::size_t colon = item.find(':');
        Device device{nextDeviceId++, item.substr(0, colon)};
        if (colon != std::string::npos)
            device.description = item.substr(colon + 1);
        device.widget = std::find(widgets.begin(), widgets.end(), device.serial) != widgets.end();
        devices.push_back(device);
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
        calls.push_back({call, handle, value, status, microsecondsNow()});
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

// The device of an open handle, or null.
Device* deviceOf(FT_HANDLE ftHandle)
{
    const auto handle = reinterpret_cast<std::uintptr_t>(ftHandle);
    const auto it = std::find_if(handles.begin(), handles.end(),
                                 [handle](const OpenHandle& h) { return h.handle == handle; });
    if (it == handles.end())
        return nullptr;
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.id == it->deviceId; });
    return device != devices.end() ? &*device : nullptr;
}

// A widget answers the two questions it is asked at open.
[[maybe_unused]] void answerAsWidget(Device& device, const std::uint8_t* bytes, DWORD count)
{
    const auto asked = [&](std::initializer_list<std::uint8_t> question) {
        return count == question.size() && std::equal(question.begin(), question.end(), bytes);
    };
    if (asked({0x7E, 10, 0, 0, 0xE7}))
        device.received.insert(device.received.end(), std::begin(StandInWidgetSerial), std::end(StandInWidgetSerial));
    else if (asked({0x7E, 3, 2, 0, 0, 0, 0xE7}))
        device.received.insert(device.received.end(), std::begin(StandInWidgetParameters),
                               std::end(StandInWidgetParameters));
}

FT_STATUS openDevice(int call, std::size_t index, std::uint32_t value, FT_HANDLE* pHandle)
{
    FT_STATUS status = injected(call);
    if (status == FT_OK && pHandle == nullptr)
        status = FT_INVALID_PARAMETER;
    if (status == FT_OK && index >= devices.size())
        status = FT_DEVICE_NOT_FOUND;
    // Like the vendor's driver, a device that is open already cannot be opened again.
    if (status == FT_OK) {
        const int id = devices[index].id;
        if (std::any_of(handles.begin(), handles.end(), [id](const OpenHandle& h) { return h.deviceId == id; }))
            status = FT_DEVICE_NOT_OPENED;
    }
    std::uintptr_t opened = 0;
    if (status == FT_OK) {
        opened = nextHandle++;
        handles.push_back({opened, devices[index].id});
        *pHandle = reinterpret_cast<FT_HANDLE>(opened);
    }
    return record(call, opened, value, status);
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
    if (dwFlags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION)) {
        const auto index = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pvArg1));
        FT_STATUS status = injected(StandInDescription);
        if (status == FT_OK && pvArg2 == nullptr)
            status = FT_INVALID_PARAMETER;
        if (status == FT_OK && index >= devices.size())
            status = FT_DEVICE_NOT_FOUND;
        if (status == FT_OK) {
            const std::string& description = devices[index].description;
            const std::size_t length = std::min(description.size(), SerialBytes - 1);
            std::memcpy(pvArg2, description.data(), length);
            static_cast<char*>(pvArg2)[length] = '\0';
        }
        return record(StandInDescription, 0, index, status);
    }
    return FT_INVALID_PARAMETER;  // listings the program never asks for
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle)
{
    std::lock_guard lock(mutex);
    const std::size_t index = deviceNumber < 0 ? devices.size() : static_cast<std::size_t>(deviceNumber);
    return openDevice(StandInOpen, index, static_cast<std::uint32_t>(deviceNumber), pHandle);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle)
{
    std::lock_guard lock(mutex);
    if (Flags != FT_OPEN_BY_SERIAL_NUMBER || pArg1 == nullptr)
        return record(StandInOpenEx, 0, Flags, FT_INVALID_PARAMETER);  // opens the program never asks for
    const std::string serial = static_cast<const char*>(pArg1);
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.serial == serial; });
    return openDevice(StandInOpenEx, static_cast<std::size_t>(it - devices.begin()), Flags, pHandle);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetBaudRate, ftHandle, BaudRate);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits,
                                                           UCHAR Parity)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetDataCharacteristics, ftHandle, WordLength * 100u + StopBits * 10u + Parity);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR, UCHAR)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetFlowControl, ftHandle, FlowControl);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_ClrRts(FT_HANDLE ftHandle)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInClrRts, ftHandle, 0);
}

#ifndef STAND_IN_WITHOUT_FT_SETBREAKON
STAND_IN_EXPORT FT_STATUS WINAPI FT_SetBreakOn(FT_HANDLE ftHandle)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetBreakOn, ftHandle, 0);
}
#endif

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetBreakOff(FT_HANDLE ftHandle)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetBreakOff, ftHandle, 0);
}

STAND_IN_EXPORT FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer)
{
    std::lock_guard lock(mutex);
    return onHandle(StandInSetLatencyTimer, ftHandle, ucTimer);
}

// The transmitter is always empty: the stand-in's wire takes no time.
STAND_IN_EXPORT FT_STATUS WINAPI FT_GetModemStatus(FT_HANDLE ftHandle, ULONG* pModemStatus)
{
    std::lock_guard lock(mutex);
    const FT_STATUS status = onHandle(StandInGetModemStatus, ftHandle, 0);
    if (status == FT_OK && pModemStatus != nullptr)
        *pModemStatus = 0x6000;
    return status;
}

// Gives what has been received, at most the bytes asked for; waits for nothing.
STAND_IN_EXPORT FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                                         LPDWORD lpdwBytesReturned)
{
    std::lock_guard lock(mutex);
    FT_STATUS status = injected(StandInRead);
    if (status == FT_OK)
        status = handleStatus(ftHandle);
    if (status == FT_OK && (lpBuffer == nullptr || lpdwBytesReturned == nullptr))
        status = FT_INVALID_PARAMETER;
    DWORD n = 0;
    if (status == FT_OK) {
        Device& device = *deviceOf(ftHandle);
        n = std::min<DWORD>(dwBytesToRead, static_cast<DWORD>(device.received.size()));
        std::memcpy(lpBuffer, device.received.data(), n);
        device.received.erase(device.received.begin(), device.received.begin() + n);
        *lpdwBytesReturned = n;
    }
    return record(StandInRead, reinterpret_cast<std::uintptr_t>(ftHandle), n, status);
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
        *lpdwAmountInRxQueue = static_cast<DWORD>(deviceOf(ftHandle)->received.size());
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
        if (Device* device = deviceOf(ftHandle); device != nullptr && device->widget)
            answerAsWidget(*device, bytes, dwBytesToWrite);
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

STAND_IN_EXPORT void standIn_attachDescribed(const char* serial, const char* description)
{
    std::lock_guard lock(mutex);
    devices.push_back({nextDeviceId++, serial, description});
}

STAND_IN_EXPORT void standIn_actAsWidget(const char* serial)
{
    std::lock_guard lock(mutex);
    for (Device& device : devices)
        if (device.serial == serial)
            device.widget = true;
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
