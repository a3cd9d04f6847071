// Region names of a test's own, so that tests can run in parallel with each other and with a
// running bridge; the region is removed before and after.
#pragma once

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shm/sharedMemory.h"

class TestRegionName {
public:
    explicit TestRegionName(const std::string& role)
        : name_("LumetoTest-" + std::to_string(getpid()) + "-" + std::to_string(next()) + "-" + role)
    {
        shm::remove(name_);
    }
    ~TestRegionName() { shm::remove(name_); }
    TestRegionName(const TestRegionName&) = delete;
    TestRegionName& operator=(const TestRegionName&) = delete;

    const std::string& str() const { return name_; }
    // Where the system keeps the region, for tests that plant something there.
    std::string path() const { return "/dev/shm/" + name_; }
    // The region's size in bytes, -1 when there is none.
    long long size() const
    {
        struct stat st {};
        return stat(path().c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

private:
    static int next()
    {
        static std::atomic<int> counter{0};
        return ++counter;
    }
    std::string name_;
};
