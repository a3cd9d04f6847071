#include "intake/frameStore.h"

#include <cstring>

#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "app/statusBoard.h"

std::uint8_t InputBuffer[InputCapacity];
std::int32_t InputCount;
std::uint8_t DmxFrame[DmxFrameSize];

std::uint8_t FrameSum(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

bool StoreFrame(TmainForm& form, const std::uint8_t* bytes, std::int32_t n)
{
    if (n < 0 || n > InputCapacity)
        return false;
    std::lock_guard lock(form.FrameLock);
    InputCount = n;
    if (n > 0)
        std::memcpy(InputBuffer, bytes, static_cast<std::size_t>(n));
    return true;
}

bool TmainForm::FrameIsValid()
{
    --InputCount;
    return FrameSum(InputBuffer, static_cast<std::size_t>(InputCount)) == InputBuffer[InputCount];
}

void TmainForm::tmrOUTTimer(void*)
{
    bool stored = false;
    {
        std::lock_guard lock(FrameLock);
        if (InputCount > 0 && FrameIsValid()) {
            std::memcpy(DmxFrame, InputBuffer, static_cast<std::size_t>(InputCount));
            stored = true;
        }
        InputCount = 0;
    }
    // The device area shows the listings made up to the last tick; the network outputs keep the
    // last frame they were given; the USB interfaces get every tick's.
    if (Outputs != nullptr) {
        ShowUsbArea(Outputs->usbArea());
        Outputs->handOver(DmxFrame, stored, CheckBoxFTDI.checked());
    }
    if (Status != nullptr && stored)
        Status->publishLevels(DmxFrame);
    if (CheckBoxMap3D.checked())
        SendTo3D();
}
