#include "platform/testRegionName.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the system keeps a region.
std::string pathOf(const std::string& name)
{
    return "/dev/shm/" + name;
}

}  // namespace

long long TestRegionName::size() const
{
    struct stat st {};
    return stat(pathOf(name_).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool TestRegionName::block()
{
    // A directory where the region would be.
    if (mkdir(pathOf(name_).c_str(), 0700) != 0)
        return false;
    blocker_ = 0;
    return true;
}

void TestRegionName::unblock()
{
    if (blocker_ >= 0)
        rmdir(pathOf(name_).c_str());
    blocker_ = -1;
}
