#include <atomic>
#include <optional>
#include <chrono>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "bridgeFeed.h"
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

bool benchCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
               const std::string& label, ResultTable& table, std::string& error, bool reference)
{
    std::atomic<bool> stop{false};
    std::string feedError;
    std::thread feeder;
    if (withInput) {
        feeder = std::thread([&] {
            BridgeFeed feed(sender::Protocol::Tcp);
            if (!feed.open(feedError))
                return;
            std::vector<std::uint8_t> channels(1024, 0);
            std::uint8_t level = 0;
            for (auto next = Clock::now(); !stop; next += std::chrono::milliseconds(20)) {
                std::this_thread::sleep_until(next);
                channels.assign(1024, ++level);
                if (!feed.send(channels, feedError))
                    return;
            }
        });
    }
    const ProcessUsage before = readProcessUsage(pid);
    const double emulatorBefore = cpuSecondsOf(pid, emulatorThreads);
    const auto startedAt = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessUsage after = readProcessUsage(pid);
    const double emulator = cpuSecondsOf(pid, emulatorThreads) - emulatorBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - startedAt).count();
    stop = true;
    if (feeder.joinable())
        feeder.join();
    if (!before.valid || !after.valid) {
        error = "cannot read the CPU time and memory of the program";
        return false;
    }
    if (!feedError.empty()) {
        error = "feeding frames: " + feedError;
        return false;
    }
    const std::string name = "cost, " + label;
    const double all = after.cpuSeconds - before.cpuSeconds;
    const auto goal = [reference](double value) { return reference ? std::optional<double>() : value; };
    table.add({name, "CPU of the program, one core", (all - emulator) / wall * 100, "%", goal(2.0)});
    if (!emulatorThreads.empty())
        table.add({name, "CPU of the USB emulator", emulator / wall * 100, "%", {}});
    table.add({name, "peak resident memory", after.peakResidentMb, "MB", goal(60.0)});
    return true;
}
