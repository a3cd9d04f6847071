// CPU time and memory of a process: from /proc on Linux, from the process's own counters on
// Windows. Processes and threads are named by their system ids.
#pragma once

struct ProcessUsage {
    double cpuSeconds = 0;  // user + system
    double peakResidentMb = 0;
    bool valid = false;
};

ProcessUsage readProcessUsage(int pid);

// CPU time (user + system) of one thread of a process; 0 when it cannot be read.
double threadCpuSeconds(int pid, int tid);

// CPU time (user + system) of the calling thread, read as the figures above are.
double currentThreadCpuSeconds();

// CPU time (user + system) of the calling process, all its threads together.
double currentProcessCpuSeconds();
