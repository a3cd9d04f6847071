// Sending the current frame to the USB interface, one stream per universe (TmainForm's methods).
#include <cstring>

#include "app/mainUnit.h"
#include "output/usbEncoder.h"
#include "output/usbInterfaceUnit.h"

std::uint8_t UsbStage[UsbStageSize];
std::uint16_t UsbTxLength = 0;

namespace {
// With interfaces named, the window's device area is listed once a second (50 ticks), not in
// every tick: nothing is opened from here then.
constexpr int NamedListingTicks = 50;
int ticksSinceListing = NamedListingTicks;  // GUI thread
}  // namespace

void TmainForm::ListForNamedUsb()
{
    if (CheckBoxFTDI.checked() && ++ticksSinceListing >= NamedListingTicks) {
        ticksSinceListing = 0;
        GetListAllDevise();
    }
}

void TmainForm::SendToUsb()
{
    ForTimerPolling();
    if (!UsbReady)
        return;
    // Both universes go out even when the first write fails.
    std::memcpy(UsbStage, DmxFrame, UsbStageSize);
    SendToFTDI(Universe1Code);
    std::memcpy(UsbStage, DmxFrame + UsbStageSize, UsbStageSize);
    SendToFTDI(Universe2Code);
}

void TmainForm::SendToFTDI(std::uint8_t code)
{
    UsbTxLength = static_cast<std::uint16_t>(EncodeUniverse(UsbStage, code, UsbTxBuffer));
    UsbReportErrors = true;  // a failing write now clears UsbReady
    UsbWrite(UsbTxLength);
}
