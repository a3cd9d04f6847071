#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "processUsage.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSecondsOf(int pid, const std::vector<int>& threads)
{
    double seconds = 0;
    for (const int tid : threads)
        seconds += threadCpuSeconds(pid, tid);
    return seconds;
}

}  // namespace

std::optional<Cost> measureCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
                                std::string& error, const SocketPlace& feedPlace)
{
    std::optional<SteadyFeed> feed;
    if (withInput)
        feed.emplace(SteadyFeed::Levels::Changing, feedPlace);
    const ProcessUsage before = readProcessUsage(pid);
    const double emulatorBefore = cpuSecondsOf(pid, emulatorThreads);
    const auto startedAt = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessUsage after = readProcessUsage(pid);
    const double emulator = cpuSecondsOf(pid, emulatorThreads) - emulatorBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - startedAt).count();
    if (feed && !feed->stop(error))
        return std::nullopt;
    if (!before.valid || !after.valid) {
        error = "cannot read the CPU time and memory of the program";
        return std::nullopt;
    }
    const double all = after.cpuSeconds - before.cpuSeconds;
    return Cost{(all - emulator) / wall * 100, emulator / wall * 100, !emulatorThreads.empty(), after.peakResidentMb};
}

void addCostRows(const Cost& cost, const std::string& label, ResultTable& table, bool reference)
{
    const std::string name = "cost, " + label;
    const auto goal = [reference](double value) { return reference ? std::optional<double>() : value; };
    table.add({name, "CPU of the program, one core", cost.cpuPercent, "%", goal(2.0)});
    if (cost.withEmulator)
        table.add({name, "CPU of the USB emulator", cost.emulatorPercent, "%", {}});
    table.add({name, "peak resident memory", cost.peakResidentMb, "MB", goal(60.0)});
}

bool benchCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
               const std::string& label, ResultTable& table, std::string& error, bool reference)
{
    const std::optional<Cost> cost = measureCost(pid, emulatorThreads, seconds, withInput, error);
    if (cost)
        addCostRows(*cost, label, table, reference);
    return cost.has_value();
}
