#include "platform/sys/threadName.h"

#include <string>

#include <windows.h>

namespace sys {

void nameThisThread(const char* name)
{
    // SetThreadDescription came with Windows 10 1607: looked up, so that older systems start too.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel == nullptr ? nullptr
                                       : reinterpret_cast<SetDescription>(
                                             reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set == nullptr)
        return;
    const std::string narrow(name);
    set(GetCurrentThread(), std::wstring(narrow.begin(), narrow.end()).c_str());
}

}  // namespace sys
