// --usb-list of the Windows program beside the stand-in ftd2xx.dll, which takes its interfaces
// from the environment: each listed through D2XX with its serial number and description.
#include <gtest/gtest.h>

#include "support/testProcess.h"
#include "toolRun.h"

TEST(UsbListThroughD2xx, PrintsEachInterfaceWithItsSerialDescriptionAndKind)
{
    testProcess::setEnv("FTD2XX_STAND_IN_DEVICES", "EN055555:DMX USB PRO,A10KXZ3B,OD7:Open DMX USB");
    const runner::ToolRun run = runner::runTool({PROGRAM_BESIDE_STAND_IN, "--usb-list"}, runner::ErrorStream::Apart);
    testProcess::unsetEnv("FTD2XX_STAND_IN_DEVICES");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "0  EN055555  \"DMX USB PRO\"  looks like: pro\n"
                          "1  A10KXZ3B  \"FT232R USB UART\"\n"
                          "2  OD7  \"Open DMX USB\"  looks like: open\n");
}
