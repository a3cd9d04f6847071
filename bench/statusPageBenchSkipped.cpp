// Windows: the status page's rows are measured for the Linux build, whose clients and the
// program's memory are read with Linux's own means.
#include "benchmarks.h"

bool benchStatusPage(bool, ResultTable& table, std::string&)
{
    table.skipped("status page", "measured only for the Linux build (./bench.sh status)");
    return true;
}
