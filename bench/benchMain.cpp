// bridgeBench: runs the program as its own process and measures it from outside, then prints
// every figure beside its goal.
//   bridgeBench [--quick] [--ftdi-off] [latency] [tick] [cost] [network] [network-features] [network-schedule]
//               [flood] [merge] [status] [failover] [consoles]                    (no names: all)
// --ftdi-off runs the latency and tick benchmarks with "on FTDI" unchecked (no USB work in the
// tick), to tell the USB step's share from the rest.
// Needs the program's own ports (20000, 20001, 20002) and region names, but for merge alone,
// which runs in this process; exit code 0 when every goal is met, 1 when one is missed, 2 when a
// benchmark could not run.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <vector>
#include <thread>

#include "benchmarks.h"
#include "bridgeProcess.h"
#include "previewRegionsCleanup.h"
#include "programRun.h"

namespace {

using namespace std::chrono_literals;

// The machine's load average over the last minute: the benchmarks share the machine's cores.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    file >> oneMinute;
    return oneMinute;
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    bool ftdiOff = false;
    std::set<std::string> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--ftdi-off")
            ftdiOff = true;
        else if (arg == "latency" || arg == "tick" || arg == "cost" || arg == "network" || arg == "network-features" ||
                 arg == "network-schedule" || arg == "flood" || arg == "merge" || arg == "status" ||
                 arg == "failover" || arg == "consoles")
            chosen.insert(arg);
        else {
            std::cerr << "usage: bridgeBench [--quick] [--ftdi-off] [latency] [tick] [cost] [network] [network-features] "
                         "[network-schedule] [flood] [merge] [status] [failover] [consoles]\n";
            return 2;
        }
    }
    if (chosen.empty())
        chosen = {"latency", "tick",  "cost",   "network", "network-features", "network-schedule",
                  "flood",   "merge", "status", "failover", "consoles"};
    std::optional<runner::PreviewRegionsCleanup> cleanup;
    // The merge's rows run no program: they need none of its ports.
    if (std::any_of(chosen.begin(), chosen.end(), [](const std::string& name) { return name != "merge"; })) {
        cleanup.emplace();  // waits while a test runs the program
        std::string taken;
        if (!runner::productionPortsFree(taken)) {
            std::cerr << "bridgeBench: " << taken << " is in use; the benchmarks need the program's own ports\n";
            return 2;
        }
    }

    ResultTable table;
    std::string error;
    const std::string loadBefore = loadAverage();
    auto failed = [&](const std::string& what) {
        std::cerr << "bridgeBench: " << what << ": " << error << '\n';
        table.print(std::cout);
        return 2;
    };

    std::vector<std::string> tickArguments = {"--tick-times"};
    if (ftdiOff) {
        tickArguments.push_back("--ftdi-off");
        table.note("latency and tick: \"on FTDI\" unchecked");
    }

    if (chosen.count("latency")) {
        RunningProgram program(ftdiOff ? BENCH_PROGRAM : BRIDGE_PROGRAM);
        const int samples = quick ? 100 : 1000;
        std::cerr << "latency over TCP and UDP, " << samples << " frames each\n";
        if (!startProgram(program, error, ftdiOff ? std::vector<std::string>{"--ftdi-off"} : std::vector<std::string>{}))
            return failed("start");
        for (auto protocol : {sender::Protocol::Tcp, sender::Protocol::Udp})
            if (!benchLatency(protocol, samples, program.watch, table, error))
                return failed("latency");
        if (!stopProgram(program, error))
            return failed("stop");
    }

    if (chosen.count("tick")) {
        // The instrumented program, watched from outside as well.
        RunningProgram probe(BENCH_PROGRAM);
        const double seconds = quick ? 5 : 30;
        std::cerr << "tick timing over " << seconds << " s\n";
        TimeWindow window;
        // Beside it, a bare window whose only work is a 20 ms timer on the same form layer,
        // started first so that its start-up is over while the program settles.
        runner::BridgeProcess bare(BENCH_PROGRAM);
        if (!bare.start(error, {"--bare-tick"}))
            return failed("start the bare timer");
        if (!startProgram(probe, error, tickArguments))
            return failed("start");
        if (!benchTickTiming(seconds, probe.watch, table, window, error))
            return failed("tick timing");
        const runner::ProcessEnd bareEnd = bare.stop(15s);
        if (!stopProgram(probe, error))
            return failed("stop");
        if (!bareEnd.exited || bareEnd.code != 0) {
            error = "the bare timer " + bareEnd.describe();
            return failed("stop");
        }
        if (!addInstrumentedTicks(probe.process.output(), window, table, error) ||
            !addBareTicks(bare.output(), window, table, error))
            return failed("tick timing");
    }

    const double costSeconds = quick ? 10 : 60;  // every CPU figure's run length
    if (chosen.count("cost")) {
        // Both outputs on.
        for (const CostRun& run : CostRuns) {
            RunningProgram program(run.emulatedUsb ? BENCH_PROGRAM : BRIDGE_PROGRAM);
            std::cerr << "cost over " << costSeconds << " s: " << run.label << '\n';
            const bool started = run.emulatedUsb
                                     ? startProgram(program, error, {"--emulated-usb"}, emulatedUsbLauncher())
                                     : startProgram(program, error);
            if (!started)
                return failed("start");
            if (!benchCost(program.process.pid(), emulatorThreads(program.process.output()), costSeconds,
                           run.withInput, run.label, table, error))
                return failed("cost");
            if (!stopProgram(program, error))
                return failed("stop");
        }
        for (const ReferenceRun& run : ReferenceRuns) {
            runner::BridgeProcess bare(BENCH_PROGRAM);
            std::cerr << "cost over " << costSeconds << " s: " << run.label << '\n';
            if (!bare.start(error, {run.argument}) || (run.withInput && !bare.waitUntilListening(20s)))
                return failed(std::string("start ") + run.argument + "\n" + bare.output());
            std::this_thread::sleep_for(1s);
            if (!benchCost(bare.pid(), {}, costSeconds, run.withInput, run.label, table, error, true))
                return failed("cost");
            if (const runner::ProcessEnd end = bare.stop(15s); !end.exited || end.code != 0) {
                error = std::string(run.argument) + ": " + end.describe();
                return failed("stop");
            }
        }
        table.note("cost with the emulated interface: on Linux an FT232R emulated with umockdev, whose "
                   "emulator answers each USB request of the program over a socket (the program's thread "
                   "time includes that round trip); on Windows the stand-in ftd2xx.dll, which does no "
                   "USB transfer");
    }

    if (chosen.count("network") && !benchNetwork(quick, costSeconds, table, error))
        return failed("network DMX outputs");
    if (chosen.count("network-features") && !benchNetworkFeatures(quick, costSeconds, table, error))
        return failed("network DMX features");
    if (chosen.count("network-schedule") && !benchNetworkSchedule(quick, costSeconds, table, error))
        return failed("network DMX schedule");
    if (chosen.count("flood") && !benchArtnetFlood(quick, table, error))
        return failed("Art-Net under a flood");
    if (chosen.count("merge") && !benchMerge(quick, table, error))
        return failed("merge");
    if (chosen.count("status") && !benchStatusPage(quick, table, error))
        return failed("status page");
    if (chosen.count("failover") && !benchFailover(quick, table, error))
        return failed("failover");
    if (chosen.count("consoles") && !benchConsoles(quick, table, error))
        return failed("consoles");

    table.note("load average (1 min) of this " + std::to_string(std::thread::hardware_concurrency()) +
               "-core machine: " + loadBefore + " before, " + loadAverage() + " after");
    table.print(std::cout);
    return table.allGoalsMet() ? 0 : 1;
}
