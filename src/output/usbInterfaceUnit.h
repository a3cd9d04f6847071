// The USB interface: its state, one wrapper per driver call, and the transmit buffer.
// Everything here belongs to the GUI thread (start-up, the output tick, shutdown); no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ftdi/ftdiDriver.h"

constexpr std::size_t UsbSerialBufferSize = 50;
constexpr std::size_t UsbTxBufferSize = 32768;

extern ftdi::Handle UsbHandle;       // from the last successful UsbOpen
extern std::int32_t UsbDeviceIndex;  // always 0: device 0 of the listing is the one opened
extern bool UsbReady;                // open, and the encoder may write
extern bool UsbReportErrors;         // while true, a failing call clears UsbReady
extern std::uint32_t UsbDeviceCount;
extern char UsbSerialBuffer[UsbSerialBufferSize];
extern std::string UsbSerial;        // from the last successful serial query
extern std::uint32_t UsbRxQueued;    // read by nobody
extern std::uint8_t UsbTxBuffer[UsbTxBufferSize];

// Clears UsbReady for a failed status while UsbReportErrors is true; shows and logs nothing.
void ReportUsbError(ftdi::Status status);

// Each makes one driver call, passes a failure to ReportUsbError and returns the status.
ftdi::Status GetFTDeviceCount();
ftdi::Status GetFTDeviceSerialNo(std::uint32_t index);
ftdi::Status UsbOpen();
ftdi::Status UsbClose();
ftdi::Status UsbReset();
ftdi::Status UsbSetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
ftdi::Status UsbQueueStatus();
// Writes the first `count` bytes of UsbTxBuffer in one call; returns the number written.
std::uint32_t UsbWrite(std::uint32_t count);
