// Test main for tests with widgets: one application object on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ftdi/ftdiSimulated.h"
#include "platform/shm/sharedMemory.h"
#include "platform/ui/ui.h"
#include "support/testBridge.h"
#include "support/testProcess.h"
#include "version/version.h"

namespace {

// Every window a test creates writes the preview regions of its root, under names of this
// process's own (TestPreviewRegions): nothing of them is left behind.
class PrivatePreviewRegions : public ::testing::Environment {
public:
    void TearDown() override
    {
        const PreviewRegionNames regions = TestPreviewRegions();
        shm::remove(regions.region1);
        shm::remove(regions.region2);
    }
};

}  // namespace

#ifdef TSAN_SUPPRESSIONS_FILE
// The ThreadSanitizer build: what Qt's painting threads do is Qt's own (qtThreadSanitizer.supp).
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" TSAN_SUPPRESSIONS_FILE;
}
#endif

int main(int argc, char** argv)
{
    testProcess::setDefaultEnv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivatePreviewRegions);
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    // Windows in tests see no USB interface unless a test binds a driver of its own.
    static ftdi::SimulatedDriver noUsbDevices;
    ftdi::bind(noUsbDevices);
    return RUN_ALL_TESTS();
}
