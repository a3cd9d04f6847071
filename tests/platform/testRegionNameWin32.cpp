#include "platform/testRegionName.h"

#include <windows.h>

long long TestRegionName::size() const
{
    shm::Handle reader;
    if (shm::openReadOnly(name_, reader) != shm::OpenResult::Opened)
        return -1;
    // The region's own size is what a reader can read of it.
    std::string bytes(1 << 20, '\0');
    const std::int64_t size = shm::readRegion(reader, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    shm::close(reader);
    return size;
}

bool TestRegionName::block()
{
    // Named objects of every kind share one namespace: an event takes the name.
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    if (event == nullptr)
        return false;
    blocker_ = reinterpret_cast<std::intptr_t>(event);
    return true;
}

void TestRegionName::unblock()
{
    if (blocker_ >= 0)
        CloseHandle(reinterpret_cast<HANDLE>(blocker_));
    blocker_ = -1;
}
