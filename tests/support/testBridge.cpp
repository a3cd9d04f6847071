#include "support/testBridge.h"

#include <string>

#include "support/testProcess.h"

PreviewRegionNames TestPreviewRegions()
{
    const std::string prefix = "LumetoTest-" + std::to_string(testProcess::id()) + "-window";
    return {prefix + "1", prefix + "2"};
}

std::unique_ptr<Bridge> MakeTestBridge()
{
    return std::make_unique<Bridge>(TestPreviewRegions());
}
