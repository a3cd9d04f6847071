#include "previewRegionsCleanup.h"

#include "output/sharedMemoryOutput.h"

namespace runner {

PreviewRegionsCleanup::PreviewRegionsCleanup()
{
    for (const std::string name : {PreviewRegion1, PreviewRegion2}) {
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
}

}  // namespace runner
