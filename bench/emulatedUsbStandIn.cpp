// Windows: the interface is a device of the stand-in ftd2xx.dll beside the program, which the
// D2XX backend binds at its first use. The stand-in keeps no records here, so a long run does not
// grow; it serves every call on the caller's thread, so no thread is to be left out.
#include "emulatedUsb.h"

#include <windows.h>

#include "ftd2xxStandIn/standInControl.h"
#include "ftd2xxStandIn/standInEntry.h"

struct EmulatedUsb::Impl {};

EmulatedUsb::EmulatedUsb() : impl_(std::make_unique<Impl>()) {}
EmulatedUsb::~EmulatedUsb() = default;

bool EmulatedUsb::plug(std::string& error)
{
    HMODULE dll = LoadLibraryA("ftd2xx.dll");
    decltype(&standIn_attach) attach = nullptr;
    decltype(&standIn_keepRecords) keepRecords = nullptr;
    if (dll == nullptr || !takeStandInEntry(dll, "standIn_attach", attach) || !takeStandInEntry(dll, "standIn_keepRecords", keepRecords)) {
        error = "--emulated-usb needs the stand-in ftd2xx.dll beside the program";
        return false;
    }
    keepRecords(0);
    attach("FTBENCH1");
    return true;
}

std::vector<int> EmulatedUsb::threads() const { return {}; }
