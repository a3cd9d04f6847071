// Region names of a test's own, so that tests can run in parallel with each other and with a
// running bridge. Where the system keeps a region after its last handle closes, it is removed
// before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shm/sharedMemory.h"

class TestRegionName {
public:
    explicit TestRegionName(const std::string& role);
    ~TestRegionName();
    TestRegionName(const TestRegionName&) = delete;
    TestRegionName& operator=(const TestRegionName&) = delete;

    const std::string& str() const { return name_; }
    // The region's size in bytes, -1 when there is none.
    long long size() const;

    // Creates (or opens) the region with `size` bytes holding `bytes`, as another program might
    // have left it, and holds it open while this name lives (a region that nobody holds may be
    // gone). False when that fails.
    bool plant(const void* bytes, std::size_t size);
    bool plant(std::size_t size, std::uint8_t fill);
    // Lets the region go: closes what plant() holds and removes the name, so that the region is
    // gone unless another holder keeps it.
    void drop();
    // Takes the name with something that is not a region, so that no region of that name can be
    // created or opened, until unblock() or the end of this name. False when that fails.
    bool block();
    void unblock();

private:
    std::string name_;
    shm::Handle planted_;
    std::intptr_t blocker_ = -1;  // what block() made, the system's way
};
