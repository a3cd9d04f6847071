// The name of the calling thread as tools show it (top -H, perf, /proc/PID/task/*/comm on Linux;
// debuggers and Process Explorer on Windows), so that the benchmarks and anyone profiling the
// program can tell its threads apart.
#pragma once

namespace sys {

// At most 15 characters: Linux keeps no more. Where the system cannot, the thread stays unnamed.
void nameThisThread(const char* name);

}  // namespace sys
