#include "platform/sys/machineIdentity.h"

#include <windows.h>

#include <lmcons.h>

namespace sys {

bool machineIdentity(std::string& identity)
{
    // The 64-bit view: a 32-bit program would otherwise read a redirected key that lacks it.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    char buffer[128] = {};
    DWORD size = sizeof buffer;
    const LSTATUS status = RegGetValueA(key, nullptr, "MachineGuid", RRF_RT_REG_SZ, nullptr, buffer, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || buffer[0] == '\0')
        return false;
    identity = buffer;
    return true;
}

bool userName(std::string& name)
{
    char buffer[UNLEN + 1] = {};
    DWORD size = sizeof buffer;
    if (!GetUserNameA(buffer, &size) || buffer[0] == '\0')
        return false;
    name = buffer;
    return true;
}

}  // namespace sys
