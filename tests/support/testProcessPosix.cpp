#include "support/testProcess.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testProcess {

int id() { return static_cast<int>(getpid()); }

void setDefaultEnv(const char* name, const char* value) { setenv(name, value, 0); }

int runCommand(const std::string& commandLine, std::string& output)
{
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::array<char, 4096> chunk;
    while (const std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testProcess
