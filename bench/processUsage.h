// CPU time and memory of a process, from /proc.
#pragma once

#include <sys/types.h>

struct ProcessUsage {
    double cpuSeconds = 0;  // user + system
    double peakResidentMb = 0;
    bool valid = false;
};

ProcessUsage readProcessUsage(pid_t pid);

// CPU time (user + system) of one thread of a process; 0 when it cannot be read.
double threadCpuSeconds(pid_t pid, pid_t tid);
