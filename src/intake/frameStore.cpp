#include "intake/frameStore.h"

#include <algorithm>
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
    // Tested here, on the receiver's thread and outside the lock, for the outputs that take each
    // frame as it comes; the tick tests the pending frame again, as its own step.
    const auto channels = static_cast<std::size_t>(n > 0 ? n - 1 : 0);
    const bool valid = n > 0 && FrameSum(bytes, channels) == bytes[channels];
    ArrivedFrame arrived;
    {
        std::lock_guard lock(FrameLock);
        InputCount = n;
        if (n > 0)
            std::memcpy(InputBuffer, bytes, static_cast<std::size_t>(n));
        if (!valid)
            return true;
        // In the order of the stores, so that the highest number holds the newest channels.
        std::memcpy(arrived_.data(), bytes, std::min(channels, FrameChannels));
        arrived.channels = arrived_;
        arrived.number = ++arrivals_;
    }
    arrived.at = std::chrono::steady_clock::now();
    std::lock_guard held(arrivalsLock_);
    if (arrivalsTo_ != nullptr)
        arrivalsTo_->frameArrived(arrived);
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

void FrameStore::HandArrivalsTo(FrameArrivals* arrivals)
{
    std::lock_guard held(arrivalsLock_);
    arrivalsTo_ = arrivals;
}
