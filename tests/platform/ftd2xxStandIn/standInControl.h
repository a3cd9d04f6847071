// How the tests steer the stand-in ftd2xx.dll: extra exports beside the seven D2XX functions.
// Plain C types only, as the DLL and a test each have their own C++ runtime. A test takes them
// with GetProcAddress (types: decltype(&standIn_attach) and so on); it does not link the DLL.
#pragma once

#include <cstdint>

// A program that knows nothing of the stand-in is steered by the environment, read when the
// library is loaded:
//   FTD2XX_STAND_IN_DEVICES     serial numbers separated by commas, attached from the start
//   FTD2XX_STAND_IN_WRITE_LOG   a file, emptied, that every successful write is appended to as
//                               its length (4 bytes, little-endian) followed by its bytes
// With either set, calls and writes are not recorded in memory (a program may run for hours).
constexpr const char* StandInDevices = "FTD2XX_STAND_IN_DEVICES";
constexpr const char* StandInWriteLog = "FTD2XX_STAND_IN_WRITE_LOG";

// The kinds of call the stand-in records; a listing by number is a count, by index a serial query.
enum StandInCall : int {
    StandInCountDevices,
    StandInSerialNumber,
    StandInOpen,
    StandInClose,
    StandInReset,
    StandInSetTimeouts,
    StandInQueueStatus,
    StandInWrite,
};

struct StandInRecord {
    int call;               // a StandInCall
    std::uintptr_t handle;  // for an open, the new handle; 0 for the listing calls
    std::uint32_t value;    // index of a serial query or an open; read time-out; bytes of a write
    std::uint32_t status;
};

extern "C" {
// Back to no device, no handle, no failure and no record, as at load (recording); new handles
// never repeat the earlier ones.
void standIn_reset();
// Adds a device at the end of the listing.
void standIn_attach(const char* serial);
// Removes the device; its open handles fail from now on (closing still releases them).
// 0 when no device has that serial.
int standIn_detach(const char* serial);
// The next `times` calls of kind `call` fail with `status` (times < 0: all of them), without
// any other effect.
void standIn_fail(int call, std::uint32_t status, int times);
void standIn_clearFailures();
// Handles given out by FT_Open and not yet closed.
std::uint32_t standIn_openHandles();
// The calls made since the last clear, oldest first. standIn_call gives 0 past the end.
std::uint32_t standIn_callCount();
int standIn_call(std::uint32_t index, StandInRecord* record);
// The successful writes since the last clear: standIn_write copies up to `size` bytes of write
// `index` and returns its length.
std::uint32_t standIn_writeCount();
std::uint32_t standIn_write(std::uint32_t index, std::uintptr_t* handle, std::uint8_t* bytes,
                            std::uint32_t size);
void standIn_clearRecords();
// 0: calls and writes are no longer recorded (for benchmarks, which run for minutes).
void standIn_keepRecords(int keep);
}
