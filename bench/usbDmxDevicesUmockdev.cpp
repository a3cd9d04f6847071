#include "usbDmxDevices.h"

#include <unistd.h>

#include <memory>

#include "ft232rEmulator.h"
#include "output/oneCallAtATime.h"

ftdi::Driver* plugBenchDevices(std::string& error)
{
    static std::unique_ptr<Ft232rTestbed> testbed;
    static std::unique_ptr<OneCallAtATime> driver;
    testbed = std::make_unique<Ft232rTestbed>();  // before the first libusb call
    if (!Ft232rTestbed::active()) {
        error = "needs umockdev-wrapper";
        return nullptr;
    }
    testbed->actAsWidget(testbed->plug("BENCHPRO", "DMX USB PRO"));
    testbed->plug("BENCHOPEN");
    driver = std::make_unique<OneCallAtATime>(ftdi::systemDriver());
    return driver.get();
}

int benchProcessId()
{
    return static_cast<int>(getpid());
}
