// Reads the program's two shared-memory regions as the 3D preview does, read-only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/shm/sharedMemory.h"

namespace runner {

using UniverseLevels = std::array<std::uint8_t, 512>;

class RegionWatch {
public:
    RegionWatch() = default;
    ~RegionWatch();
    RegionWatch(const RegionWatch&) = delete;
    RegionWatch& operator=(const RegionWatch&) = delete;

    // Opens both regions; false (with the reason) while either does not exist.
    bool open(std::string& error);

    // All 512 levels of universe 1 or 2; false while the region holds no valid text.
    bool levels(int universe, UniverseLevels& out);

    // The level of channel `channel` (1..512) of a universe, from its two digits alone: cheap
    // enough to poll. -1 when they are not hexadecimal digits.
    int level(int universe, int channel);

private:
    shm::Handle regions_[2];
};

}  // namespace runner
