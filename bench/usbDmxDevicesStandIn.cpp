#include "usbDmxDevices.h"

#include <windows.h>

#include "ftd2xxStandIn/standInControl.h"
#include "ftd2xxStandIn/standInEntry.h"

ftdi::Driver* plugBenchDevices(std::string& error)
{
    HMODULE dll = LoadLibraryA("ftd2xx.dll");
    decltype(&standIn_attachDescribed) attach = nullptr;
    decltype(&standIn_actAsWidget) actAsWidget = nullptr;
    decltype(&standIn_keepRecords) keepRecords = nullptr;
    if (dll == nullptr || !takeStandInEntry(dll, "standIn_attachDescribed", attach)
        || !takeStandInEntry(dll, "standIn_actAsWidget", actAsWidget)
        || !takeStandInEntry(dll, "standIn_keepRecords", keepRecords)) {
        error = "needs the stand-in ftd2xx.dll beside the program";
        return nullptr;
    }
    keepRecords(0);
    attach("BENCHPRO", "DMX USB PRO");
    actAsWidget("BENCHPRO");
    attach("BENCHOPEN", "FT232R USB UART");
    return &ftdi::systemDriver();
}

int benchProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}
