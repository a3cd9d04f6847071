#include "support/testProcess.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace testProcess {

int id() { return static_cast<int>(GetCurrentProcessId()); }

void setDefaultEnv(const char* name, const char* value)
{
    if (std::getenv(name) == nullptr)
        _putenv_s(name, value);
}

int runCommand(const std::string& commandLine, std::string& output)
{
    FILE* pipe = _popen(commandLine.c_str(), "rb");
    if (pipe == nullptr)
        return -1;
    std::array<char, 4096> chunk;
    while (const std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), got);
    return _pclose(pipe);  // the command's exit code
}

}  // namespace testProcess
