// Region names of a test's own, so that tests can run in parallel with each other and with a
// running bridge; the region is removed before and after.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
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

// Creates (or opens) a region of `size` bytes holding `bytes`, as another program might have
// left it.
inline void plantRegion(const std::string& name, const void* bytes, std::size_t size)
{
    shm::Handle handle = shm::createOrOpen(name, size);
    ASSERT_TRUE(handle.valid());
    shm::View view = shm::mapView(handle, size);
    ASSERT_NE(view.bytes, nullptr);
    std::memcpy(view.bytes, bytes, size);
    shm::unmapView(view);
    shm::close(handle);
}

inline void plantRegion(const std::string& name, std::size_t size, std::uint8_t fill)
{
    const std::string bytes(size, static_cast<char>(fill));
    plantRegion(name, bytes.data(), size);
}

// While it lives, files (and so regions) cannot grow beyond a few bytes, as on a full or
// restricted system; growing then fails instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = 100;
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        limited_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool limited() const { return limited_; }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
    bool limited_ = false;
};
