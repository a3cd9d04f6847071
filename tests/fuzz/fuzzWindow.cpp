#include "fuzzWindow.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "version/version.h"
#include "intake/frameStore.h"
#include "output/sharedMemoryOutput.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "platform/ui/ui.h"

namespace {

void removeRegions()
{
    shm::remove(MapName1);
    shm::remove(MapName2);
}

}  // namespace

TmainForm& fuzzWindow()
{
    static TmainForm* form = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static ui::Application app(argc, argv);
        app.setTitle(ApplicationTitle);
        static ftdi::SimulatedDriver noUsbDevices;
        ftdi::bind(noUsbDevices);
        const std::string prefix = "LumetoFuzz-" + std::to_string(getpid()) + "-window";
        MapName1 = prefix + "1";
        MapName2 = prefix + "2";
        std::atexit(removeRegions);
        // Never destroyed: libFuzzer ends the process without unwinding.
        auto* window = new TmainForm;
        window->tmrOUT.setEnabled(false);
        window->TimerTest.setEnabled(false);
        window->statusTimer.setEnabled(false);
        window->CheckBoxFTDI.setChecked(false);
        window->CheckBoxMap3D.setChecked(false);
        return window;
    }();
    return *form;
}

void tickAndCheck(TmainForm& form)
{
    const StoreSnapshot before = snapshotStore(form);
    if (before.count < 0 || before.count > InputCapacity)
        invariantBroken("InputCount outside 0..1052 before a tick");
    std::vector<std::uint8_t> expected = before.current;
    if (before.count > 0) {
        const std::size_t channels = static_cast<std::size_t>(before.count) - 1;
        if (FrameSum(before.buffer.data(), channels) == before.buffer[channels])
            std::memcpy(expected.data(), before.buffer.data(), channels);
    }
    form.tmrOUTTimer(&form);
    const StoreSnapshot after = snapshotStore(form);
    if (after.count != 0)
        invariantBroken("something still pending after a tick");
    if (after.current != expected)
        invariantBroken("the current frame is not what the pending frame and its checksum make it");
}
