// wineCostBench: the CPU time and peak memory of the Windows build's program under Wine, read
// from Linux. Wine's own process counters, which bridgeBench.exe reads on Windows, leave out
// most of what a Wine process spends (a bare window with a 20 ms timer shows 0.02 % there and
// 1.5 % in /proc), so here the Wine process is measured as the Linux process it is, every thread
// included. The program runs beside the stand-in ftd2xx.dll (wineBridge.h); wineserver, which
// serves every call a Wine process makes to the system, is shown beside it.
//   wineCostBench WINDOWS_BUILD_DIR [--quick]      (./bench.sh --windows runs it)
// Needs a Wine session (tools/wineSession.sh) and the program's own ports.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "benchmarks.h"
#include "bridgeProcess.h"
#include "processUsage.h"
#include "wineBridge.h"

namespace {

using namespace std::chrono_literals;

// The Linux process id of the running wineserver; -1 when none runs.
int wineserverPid()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm >> name && name.rfind("wineserver", 0) == 0)
            return std::atoi(entry.path().filename().c_str());
    }
    return -1;
}

// Measures `pid` with benchCost and adds wineserver's share of a core over the same time.
bool measure(int pid, double seconds, bool withInput, const std::string& label, bool reference,
             ResultTable& table, std::string& error)
{
    const int server = wineserverPid();
    const ProcessUsage before = readProcessUsage(server);
    const auto start = std::chrono::steady_clock::now();
    if (!benchCost(pid, {}, seconds, withInput, label, table, error, reference))
        return false;
    const ProcessUsage after = readProcessUsage(server);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (before.valid && after.valid)
        table.add({"cost, " + label, "CPU of wineserver meanwhile", (after.cpuSeconds - before.cpuSeconds) / wall * 100,
                   "%", {}});
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: wineCostBench WINDOWS_BUILD_DIR [--quick]\n";
        return 2;
    }
    const std::string windowsBuild = argv[1];
    const double seconds = argc > 2 && std::strcmp(argv[2], "--quick") == 0 ? 10 : 60;
    std::string taken;
    if (!runner::productionPortsFree(taken)) {
        std::cerr << "wineCostBench: " << taken << " is in use; the benchmark needs the program's own ports\n";
        return 2;
    }
    ResultTable table;
    std::string error;
    const auto failed = [&](const std::string& what) {
        std::cerr << "wineCostBench: " << what << ": " << error << '\n';
        table.print(std::cout);
        return 2;
    };

    for (const CostRun& run : CostRuns) {
        std::cerr << "cost over " << seconds << " s: " << run.label << '\n';
        runner::WineBridge program(windowsBuild, run.emulatedUsb);
        if (!program.start(error))
            return failed("start");
        if (!program.waitUntilListening(60s)) {
            error = "lumeto-bridge.exe does not listen on TCP port 20000; it printed:\n" + program.output();
            return failed("start");
        }
        std::this_thread::sleep_for(1s);  // let start-up settle
        if (!measure(program.pid(), seconds, run.withInput, run.label, false, table, error))
            return failed("cost");
        if (const runner::ProcessEnd end = program.close(30s); !end.exited || end.code != 0) {
            error = "the program " + end.describe();
            return failed("stop");
        }
    }

    for (const ReferenceRun& run : ReferenceRuns) {
        std::cerr << "cost over " << seconds << " s: " << run.label << '\n';
        runner::ChildProcess bare;
        if (!bare.start({"wine", windowsBuild + "/bench/benchProgram.exe", run.argument}, {}, error))
            return failed(std::string("start ") + run.argument);
        if (run.withInput && !runner::waitUntilListening(bare, 60s)) {
            error = bare.output();
            return failed(std::string("start ") + run.argument);
        }
        std::this_thread::sleep_for(3s);  // Wine's start-up
        if (!measure(bare.id(), seconds, run.withInput, run.label, true, table, error))
            return failed("cost");
        // Killed when `bare` goes: its figures are taken, and its ports free at its end.
    }

    table.note("the Windows build under Wine, measured from Linux: the Wine process with all its threads "
               "(/proc), peak memory as its high-water mark; the interface is the stand-in ftd2xx.dll, "
               "which does no USB transfer");
    table.print(std::cout);
    return table.allGoalsMet() ? 0 : 1;
}
