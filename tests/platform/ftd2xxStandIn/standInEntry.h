// Windows: an entry point of the stand-in ftd2xx.dll (standInControl.h), taken from the loaded DLL
// by name; false when the DLL lacks it.
#pragma once

#include <windows.h>

template <typename Fn>
bool takeStandInEntry(HMODULE dll, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    return fn != nullptr;
}
