// Windows: the network DMX rows need the Linux test network (network namespaces and a veth), so
// the Windows program is not measured there.
#include "benchmarks.h"

bool benchNetwork(bool, double, ResultTable& table, std::string&)
{
    table.skipped("network DMX outputs", "measured only for the Linux build (its test network is Linux's)");
    return true;
}

bool benchNetworkFeatures(bool, double, ResultTable& table, std::string&)
{
    table.skipped("network DMX features", "measured only for the Linux build (its test network is Linux's)");
    return true;
}

bool benchArtnetFlood(bool, ResultTable& table, std::string&)
{
    table.skipped("Art-Net under a flood", "measured only for the Linux build (its test network is Linux's)");
    return true;
}

bool benchNetworkSchedule(bool, double, ResultTable& table, std::string&)
{
    table.skipped("network DMX schedule", "measured only for the Linux build (its test network is Linux's)");
    return true;
}

bool benchConsoles(bool, ResultTable& table, std::string&)
{
    table.skipped("consoles", "measured only for the Linux build (its test network is Linux's)");
    return true;
}
