#include "support/testProcess.h"

#include <cstdlib>
#include <windows.h>

namespace testProcess {

int id() { return static_cast<int>(GetCurrentProcessId()); }

void setDefaultEnv(const char* name, const char* value)
{
    if (std::getenv(name) == nullptr)
        _putenv_s(name, value);
}

void setEnv(const char* name, const char* value) { _putenv_s(name, value); }

void unsetEnv(const char* name) { _putenv_s(name, ""); }  // an empty value removes it

}  // namespace testProcess
