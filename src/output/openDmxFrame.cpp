#include "output/openDmxFrame.h"

#include <algorithm>

namespace opendmx {

void BuildFrame(std::span<const std::uint8_t, Levels> levels, std::span<std::uint8_t, FrameSize> frame)
{
    frame[0] = 0x00;  // DMX512's null start code
    std::copy(levels.begin(), levels.end(), frame.begin() + 1);
}

std::chrono::nanoseconds FramePeriod(int rate)
{
    return std::chrono::nanoseconds(1'000'000'000LL / std::clamp(rate, MinRate, MaxRate));
}

}  // namespace opendmx
