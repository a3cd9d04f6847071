#include "processUsage.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// User + system time from a stat file of /proc; false when it cannot be read.
bool cpuSecondsFrom(const std::string& statPath, double& seconds)
{
    std::ifstream stat(statPath);
    std::string text;
    if (!std::getline(stat, text))
        return false;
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
    seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return true;
}

}  // namespace

double threadCpuSeconds(int pid, int tid)
{
    // The scheduler's own count of the time the thread ran, in ns: a thread that runs for 50 us
    // 44 times a second is on a core at only a few of the 100 ticks a second that stat's counts
    // are sampled at, so over a minute those stray by a third.
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    std::ifstream schedstat(task + "/schedstat");
    unsigned long long ranNs = 0;
    if (schedstat >> ranNs)
        return double(ranNs) / 1e9;
    double seconds = 0;
    cpuSecondsFrom(task + "/stat", seconds);
    return seconds;
}

double currentThreadCpuSeconds()
{
    return threadCpuSeconds(getpid(), gettid());
}

ProcessUsage readProcessUsage(int pid)
{
    ProcessUsage usage;
    const std::string base = "/proc/" + std::to_string(pid);
    if (!cpuSecondsFrom(base + "/stat", usage.cpuSeconds))
        return usage;
    std::string text;

    std::ifstream status(base + "/status");
    while (std::getline(status, text)) {
        if (text.rfind("VmHWM:", 0) == 0) {
            usage.peakResidentMb = std::stod(text.substr(6)) / 1024.0;  // kB
            usage.valid = true;
        }
    }
    return usage;
}

double currentProcessCpuSeconds()
{
    return readProcessUsage(getpid()).cpuSeconds;
}
