#include "intake/frameStore.h"

#include <cstring>

std::uint8_t FrameSum(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

bool FrameStore::StoreFrame(const std::uint8_t* bytes, std::int32_t n)
{
    if (n < 0 || n > InputCapacity)
        return false;
    std::lock_guard lock(FrameLock);
    InputCount = n;
    if (n > 0)
        std::memcpy(InputBuffer, bytes, static_cast<std::size_t>(n));
    return true;
}

bool FrameStore::FrameIsValid()
{
    --InputCount;
    return FrameSum(InputBuffer, static_cast<std::size_t>(InputCount)) == InputBuffer[InputCount];
}

bool FrameStore::TakeFrame()
{
    std::lock_guard lock(FrameLock);
    bool taken = false;
    if (InputCount > 0 && FrameIsValid()) {
        std::memcpy(DmxFrame, InputBuffer, static_cast<std::size_t>(InputCount));
        taken = true;
    }
    InputCount = 0;
    return taken;
}
