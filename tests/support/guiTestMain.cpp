// Test main for tests with widgets: one application object on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "version/version.h"
#include "output/sharedMemoryOutput.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "platform/ui/ui.h"
#include "support/testProcess.h"

namespace {

// Every window a test creates writes the preview regions; under names of this process's own it
// meets neither a running bridge nor tests running in parallel, and leaves nothing behind.
class PrivatePreviewRegions : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string prefix = "LumetoTest-" + std::to_string(testProcess::id()) + "-window";
        MapName1 = prefix + "1";
        MapName2 = prefix + "2";
    }
    void TearDown() override
    {
        shm::remove(MapName1);
        shm::remove(MapName2);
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
