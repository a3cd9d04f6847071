#include "processUsage.h"

#include <windows.h>
#include <psapi.h>

namespace {

double seconds(const FILETIME& time)  // FILETIME counts 100 ns
{
    return double((ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

}  // namespace

double threadCpuSeconds(int, int tid)
{
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, DWORD(tid));
    if (thread == nullptr)
        return 0;
    FILETIME created, exited, kernel, user;
    const bool read = GetThreadTimes(thread, &created, &exited, &kernel, &user);
    CloseHandle(thread);
    return read ? seconds(kernel) + seconds(user) : 0;
}

double currentThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user) ? seconds(kernel) + seconds(user) : 0;
}

double currentProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ? seconds(kernel) + seconds(user) : 0;
}

ProcessUsage readProcessUsage(int pid)
{
    ProcessUsage usage;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(pid));
    if (process == nullptr)
        return usage;
    FILETIME created, exited, kernel, user;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user) &&
        GetProcessMemoryInfo(process, &memory, sizeof memory)) {
        usage.cpuSeconds = seconds(kernel) + seconds(user);
        usage.peakResidentMb = double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
        usage.valid = true;
    }
    CloseHandle(process);
    return usage;
}
