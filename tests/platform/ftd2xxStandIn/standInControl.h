// How the tests steer the stand-in ftd2xx.dll: extra exports beside the seven D2XX functions.
// Plain C types only, as the DLL and a test each have their own C++ runtime. A test takes them
// with GetProcAddress (types: decltype(&standIn_attach) and so on); it does not link the DLL.
#pragma once

#include <cstdint>

// A program that knows nothing of the stand-in is steered by the environment, read when the
// library is loaded:
//   FTD2XX_STAND_IN_DEVICES     serial numbers separated by commas, attached from the start; each
//                               may carry its description after a colon ("EN1:DMX USB PRO")
//   FTD2XX_STAND_IN_WIDGETS     serial numbers, separated by commas, of devices that answer the
//                               widget questions for their serial number and parameters
//   FTD2XX_STAND_IN_WRITE_LOG   a file, emptied, that every successful write is appended to as
//                               its length (4 bytes, little-endian) followed by its bytes
// With either set, calls and writes are not recorded in memory (a program may run for hours).
constexpr const char* StandInDevices = "FTD2XX_STAND_IN_DEVICES";
constexpr const char* StandInWriteLog = "FTD2XX_STAND_IN_WRITE_LOG";
constexpr const char* StandInWidgets = "FTD2XX_STAND_IN_WIDGETS";

// What a device that acts as a widget answers: its serial number 0x12345678 and firmware 1.4,
// break 9 and mark-after-break 1 (units of 10.67 µs), 40 frames a second.
constexpr std::uint8_t StandInWidgetSerial[] = {0x7E, 10, 4, 0, 0x78, 0x56, 0x34, 0x12, 0xE7};
constexpr std::uint8_t StandInWidgetParameters[] = {0x7E, 3, 5, 0, 4, 1, 9, 1, 40, 0xE7};

// The kinds of call the stand-in records; a listing by number is a count, by index a serial query.
// Up to StandInRead they go in the order of the simulated driver's kinds (ftdiSimulated.h).
enum StandInCall : int {
    StandInCountDevices,
    StandInSerialNumber,
    StandInOpen,
    StandInClose,
    StandInReset,
    StandInSetTimeouts,
    StandInQueueStatus,
    StandInWrite,
    StandInDescription,  // a listing by index for the description
    StandInOpenEx,
    StandInSetBaudRate,
    StandInSetDataCharacteristics,
    StandInSetFlowControl,
    StandInClrRts,
    StandInSetBreakOn,
    StandInSetLatencyTimer,
    StandInGetModemStatus,
    StandInRead,
    StandInSetBreakOff,
};

struct StandInRecord {
    int call;               // a StandInCall
    std::uintptr_t handle;  // for an open, the new handle; 0 for the listing calls
    // Index of a serial query or an open; read time-out; bytes of a write or a read; the baud
    // rate; word length * 100 + stop bits * 10 + parity; the flow control; the latency timer.
    std::uint32_t value;
    std::uint32_t status;
    std::int64_t microseconds;  // when the call was made, on the performance counter
};

extern "C" {
// Back to no device, no handle, no failure and no record, as at load (recording); new handles
// never repeat the earlier ones.
void standIn_reset();
// Adds a device at the end of the listing (its description "FT232R USB UART").
void standIn_attach(const char* serial);
void standIn_attachDescribed(const char* serial, const char* description);
// From now on the device answers the widget questions (StandInWidgetSerial and ...Parameters).
void standIn_actAsWidget(const char* serial);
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
