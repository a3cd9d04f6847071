// Test main for tests with widgets: one application object on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/version.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    // Windows in tests see no USB interface unless a test binds a driver of its own.
    static ftdi::SimulatedDriver noUsbDevices;
    ftdi::bind(noUsbDevices);
    return RUN_ALL_TESTS();
}
