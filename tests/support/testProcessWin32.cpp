#include "support/testProcess.h"

#include <cstdlib>
#include <string>
#include <windows.h>

namespace testProcess {

int id() { return static_cast<int>(GetCurrentProcessId()); }

void setDefaultEnv(const char* name, const char* value)
{
    if (std::getenv(name) == nullptr)
        _putenv_s(name, value);
}

// In UTF-8, as the program's paths are: a value that the ANSI code page cannot carry arrives whole.
void setEnv(const char* name, const char* value)
{
    const auto wide = [](const char* text) {
        std::wstring converted(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text, -1, converted.data(), static_cast<int>(converted.size()));
        return converted;
    };
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unsetEnv(const char* name) { _putenv_s(name, ""); }  // an empty value removes it

}  // namespace testProcess
