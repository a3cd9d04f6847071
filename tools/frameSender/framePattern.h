// What the sender puts into the channels of each frame.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace sender {

struct FramePattern {
    enum class Kind { Fixed, All, Chase, Ramp };
    Kind kind = Kind::Fixed;
    std::map<int, std::uint8_t> levels;  // Fixed: channel (1..1024) -> level; others are 0
    std::uint8_t level = 255;            // All, Chase: the level used
    int first = 1;                       // Chase, Ramp: the channels they move over
    int last = 1024;
};

// The 1024 channel bytes of frame number `index` (counted from 0). Channels 1..512 are
// universe 1, 513..1024 universe 2 channels 1..512.
//   Fixed: the given channels at their levels.
//   All:   every channel at `level`.
//   Chase: channel first + index mod (last-first+1) at `level`, the others 0.
//   Ramp:  channels first..last at index mod 256, the others 0.
std::vector<std::uint8_t> channelLevels(const FramePattern& pattern, std::uint64_t index);

}  // namespace sender
