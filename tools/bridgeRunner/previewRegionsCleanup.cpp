#include "previewRegionsCleanup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "output/sharedMemoryOutput.h"

namespace runner {

PreviewRegionsCleanup::PreviewRegionsCleanup()
    : lock_(open("/tmp/lumeto-bridge-program-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600))
{
    if (lock_ >= 0)
        flock(lock_, LOCK_EX);
    for (const std::string& name : {MapName1, MapName2}) {
        shm::Handle existing;
        if (shm::openReadOnly(name, existing) == shm::OpenResult::Missing)
            created_.push_back(name);
        shm::close(existing);
    }
}

PreviewRegionsCleanup::~PreviewRegionsCleanup()
{
    for (const std::string& name : created_)
        shm::remove(name);
    if (lock_ >= 0)
        close(lock_);
}

}  // namespace runner
