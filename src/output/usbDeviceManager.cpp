// Finding, opening and watching the USB interface (TmainForm's USB methods).
#include <algorithm>
#include <string>

#include "app/mainUnit.h"
#include "output/usbInterfaceUnit.h"
#include "output/usbOutputs.h"

bool UsbListed = false;
bool UsbOpened = false;

namespace {
constexpr ui::Color NoDeviceColor = 0x0000FF;     // red
constexpr ui::Color OneDeviceColor = 0x00FF00;    // lime
constexpr ui::Color TwoDevicesColor = 0xFF0000;   // blue
constexpr std::uint32_t UsbTimeoutMs = 500;
}  // namespace

void TmainForm::InitUsbDevise()
{
    UsbListed = false;
    UsbReady = false;
    UsbReportErrors = true;
    // A handle still open from an earlier run is released, so start-up leaks none and device 0
    // is free for the open attempt below.
    if (UsbOpened)
        UsbClose();
    UsbOpened = false;
    GetListAllDevise();
    if (UsbByName)
        return;  // only the interfaces named are opened, by their own threads
    UsbTxBuffer[0] = 0xFF;
    std::fill(UsbTxBuffer + 1, UsbTxBuffer + UsbTxBufferSize, std::uint8_t{0});
    ForTimerPolling();
}

void TmainForm::GetListAllDevise()
{
    GetFTDeviceCount();  // on failure the count keeps its last value
    if (UsbDeviceCount == 0) {
        LabelUsbPresent.setCaption("No USB devices ");
        shpFtdi.setBrushColor(NoDeviceColor);
        UsbReady = false;
    }
    if (UsbDeviceCount >= 1) {
        LabelUsbPresent.setCaption("USB Devices is " + std::to_string(UsbDeviceCount));
        GetFTDeviceSerialNo(0);
        if (!UsbSerial.empty())
            LabelUSBserial1.setCaption("Serial 1 " + UsbSerial);
        shpFtdi.setBrushColor(OneDeviceColor);
    }
    if (UsbDeviceCount >= 2) {
        LabelUsbPresent.setCaption("USB Devices is " + std::to_string(UsbDeviceCount));
        GetFTDeviceSerialNo(1);
        if (!UsbSerial.empty())
            LabelUSBserial2.setCaption("Serial 2 " + UsbSerial);
        shpFtdi.setBrushColor(TwoDevicesColor);
    }
}

void TmainForm::ForTimerPolling()
{
    UsbReportErrors = false;
    if (!UsbListed) {
        UsbListed = true;
        GetListAllDevise();
    }
    if (UsbOpened && !UsbReady) {
        // A write failed since the last poll, or the listing after the open counted no device.
        // The handle may still answer the poll, but only an open makes it ready again: let it go
        // as a lost one and try the open below at once, so one transient USB error costs a tick
        // of output, not the rest of the show.
        UsbOpened = false;
        UsbClose();  // its status tells nothing more
    }
    if (!UsbOpened) {
        UsbListed = false;
        if (UsbOpen() != ftdi::Ok)
            return;
        UsbOpened = true;
        UsbReady = true;
        UsbReset();  // a failed reset or time-out setting leaves the handle usable
        UsbSetTimeouts(UsbTimeoutMs, UsbTimeoutMs);
    } else if (UsbQueueStatus() != ftdi::Ok) {
        // The interface is lost. Its handle is released now (the status cannot tell anything
        // more), so a show with many unplugs leaks no handles.
        UsbReady = false;
        UsbOpened = false;
        UsbClose();
    }
}

ftdi::Handle TmainForm::ReleaseUsbDevise()
{
    const ftdi::Handle held = UsbOpened ? UsbHandle : 0;
    UsbReady = false;
    UsbOpened = false;
    return held;
}

void TmainForm::CloseUsbDevise()
{
    UsbReady = false;
    if (UsbOpened)
        UsbClose();
    UsbOpened = false;  // the handle is no longer held
}
