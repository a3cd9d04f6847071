// The parts of TestRegionName that are the same on every system.
#include <atomic>
#include <cstring>

#include "platform/testRegionName.h"
#include "support/testProcess.h"

namespace {

int next()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

}  // namespace

TestRegionName::TestRegionName(const std::string& role)
    : name_("LumetoTest-" + std::to_string(testProcess::id()) + "-" + std::to_string(next()) + "-" + role)
{
    shm::remove(name_);
}

TestRegionName::~TestRegionName()
{
    unblock();
    drop();
}

void TestRegionName::drop()
{
    shm::close(planted_);
    shm::remove(name_);
}

bool TestRegionName::plant(const void* bytes, std::size_t size)
{
    shm::close(planted_);
    planted_ = shm::createOrOpen(name_, size);
    shm::View view = shm::mapView(planted_, size);
    if (view.bytes == nullptr)
        return false;
    std::memcpy(view.bytes, bytes, size);
    shm::unmapView(view);
    return true;
}

bool TestRegionName::plant(std::size_t size, std::uint8_t fill)
{
    const std::string bytes(size, static_cast<char>(fill));
    return plant(bytes.data(), size);
}
