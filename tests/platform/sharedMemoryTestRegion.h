// What the shared-memory tests of every system share: the region size and a mapped region.
#pragma once

#include <cstddef>

#include "platform/shm/sharedMemory.h"

constexpr std::size_t RegionSize = 1025;

struct Mapped {
    shm::Handle handle;
    shm::View view;
    ~Mapped()
    {
        shm::unmapView(view);
        shm::close(handle);
    }
};
