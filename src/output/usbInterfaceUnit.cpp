#include "output/usbInterfaceUnit.h"

#include <algorithm>

ftdi::Handle UsbHandle = 0;
std::int32_t UsbDeviceIndex = 0;
bool UsbReady = true;
bool UsbReportErrors = true;
std::uint32_t UsbDeviceCount = 0;
char UsbSerialBuffer[UsbSerialBufferSize];
std::string UsbSerial;
std::uint32_t UsbRxQueued = 0;
std::uint8_t UsbTxBuffer[UsbTxBufferSize];

void ReportUsbError(ftdi::Status status)
{
    if (UsbReportErrors && status != ftdi::Ok)
        UsbReady = false;
}

namespace {
ftdi::Status checked(ftdi::Status status)
{
    if (status != ftdi::Ok)
        ReportUsbError(status);
    return status;
}
}  // namespace

ftdi::Status GetFTDeviceCount()
{
    return checked(ftdi::driver().countDevices(UsbDeviceCount));
}

ftdi::Status GetFTDeviceSerialNo(std::uint32_t index)
{
    const ftdi::Status status =
        checked(ftdi::driver().serialNumber(index, UsbSerialBuffer, sizeof UsbSerialBuffer));
    if (status == ftdi::Ok) {
        UsbSerialBuffer[UsbSerialBufferSize - 1] = '\0';
        UsbSerial = UsbSerialBuffer;
    }
    return status;
}

ftdi::Status UsbOpen()
{
    return checked(ftdi::driver().open(UsbDeviceIndex, UsbHandle));
}

ftdi::Status UsbClose()
{
    return checked(ftdi::driver().close(UsbHandle));
}

ftdi::Status UsbReset()
{
    return checked(ftdi::driver().reset(UsbHandle));
}

ftdi::Status UsbSetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    return checked(ftdi::driver().setTimeouts(UsbHandle, readMs, writeMs));
}

ftdi::Status UsbQueueStatus()
{
    return checked(ftdi::driver().queueStatus(UsbHandle, UsbRxQueued));
}

std::uint32_t UsbWrite(std::uint32_t count)
{
    std::uint32_t written = 0;
    // Never reads past the buffer, whatever the caller asks.
    const auto bounded = std::min<std::uint32_t>(count, UsbTxBufferSize);
    checked(ftdi::driver().write(UsbHandle, UsbTxBuffer, bounded, written));
    return written;
}
