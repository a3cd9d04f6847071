#include "processUsage.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

ProcessUsage readProcessUsage(pid_t pid)
{
    ProcessUsage usage;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return usage;
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    usage.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));

    std::ifstream status(base + "/status");
    while (std::getline(status, text)) {
        if (text.rfind("VmHWM:", 0) == 0) {
            usage.peakResidentMb = std::stod(text.substr(6)) / 1024.0;  // kB
            usage.valid = true;
        }
    }
    return usage;
}
