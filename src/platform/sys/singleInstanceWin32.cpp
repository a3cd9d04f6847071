#include "platform/sys/singleInstance.h"

#include <windows.h>

namespace sys {

SingleInstance::SingleInstance(const std::string& name)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, ("Local\\" + name).c_str());
    if (mutex == nullptr)
        return;  // cannot check: start anyway
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        first_ = false;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

SingleInstance::~SingleInstance()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace sys
