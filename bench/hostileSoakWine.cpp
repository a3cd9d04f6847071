// Hostile-peer soak of the Windows build: lumeto-bridge.exe as it ships, under Wine, beside the
// stand-in ftd2xx.dll with one interface attached, on its own ports, under the soak's peers on
// Linux over loopback. Nothing steers the unchanged program from outside, so unlike hostileSoak
// it switches no outputs and fails no device.
//   hostileSoakWine WINDOWS_BUILD_DIR [SECONDS]     (default 60; ./bench.sh --windows-soak)
// Needs a Wine session (tools/wineSession.sh). Afterwards: the program is alive, a well-behaved
// sender is still acknowledged and its newest frame is in both regions (read by previewReader.exe)
// and was the last written to the interface, memory grew by little, and closing its window ends
// it with exit code 0, its ports freed. Prints a summary; exit code 0 only when every check holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bridgeProcess.h"
#include "output/dumpedLevels.h"
#include "output/usbEncoder.h"
#include "soakPeers.h"
#include "wineBridge.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using soak::Bytes;

constexpr long MemoryBoundKiB = 16 * 1024;

// The resident memory of a Linux process: under Wine, the Windows program with Wine's own part.
long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

std::vector<int> levelsOf(const Bytes& frame, int universe)
{
    const auto begin = frame.begin() + (universe == 1 ? 0 : 512);
    return std::vector<int>(begin, begin + 512);
}

bool regionsShow(const runner::WineBridge& program, const Bytes& frame)
{
    const runner::ToolRun reader = program.previewReader({"--dump"});
    return reader.exitCode == 0 && dumpedLevels(reader.output, 1) == levelsOf(frame, 1) &&
           dumpedLevels(reader.output, 2) == levelsOf(frame, 2);
}

// The last stream written for each universe, and how many ticks changed universe 1's.
struct DeviceHistory {
    Bytes last[2];
    long changes = 0;
};

DeviceHistory historyOf(const std::vector<Bytes>& writes)
{
    DeviceHistory history;
    for (const Bytes& write : writes) {
        const int index = write.size() > 1 && write[1] == Universe1Code ? 0 : 1;
        if (index == 0 && write != history.last[0])
            ++history.changes;
        history.last[index] = write;
    }
    return history;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostileSoakWine WINDOWS_BUILD_DIR [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;
    std::string taken;
    if (!runner::productionPortsFree(taken)) {
        std::fprintf(stderr, "%s is in use; the soak needs the program's own ports\n", taken.c_str());
        return 1;
    }
    runner::WineBridge program(argv[1]);
    std::string error;
    if (!program.start(error) || !program.waitUntilListening(60s)) {
        std::fprintf(stderr, "lumeto-bridge.exe did not start: %s\n%s", error.c_str(), program.output().c_str());
        return 1;
    }

    const auto end = Clock::now() + std::chrono::seconds(seconds);
    soak::Peers peers({runner::TcpPort, runner::UdpPort, runner::AckPort});
    std::this_thread::sleep_for(3s);
    const long memoryBefore = residentKiB(program.pid());
    long memoryPeak = memoryBefore;
    bool alive = true;
    while (Clock::now() < end && (alive = program.running())) {
        std::this_thread::sleep_for(250ms);
        memoryPeak = std::max(memoryPeak, residentKiB(program.pid()));
    }
    peers.stop();

    bool ok = alive;
    const auto check = [&](bool holds, const char* what) {
        std::printf("  %-58s %s\n", what, holds ? "yes" : "NO");
        ok = ok && holds;
    };
    const Bytes last = soak::numberedFrame(6, 424242);
    bool acknowledged = false, shown = false, onUsb = false, exitedZero = false, freed = false;
    long memoryAfter = -1;
    double closeSeconds = 0;
    DeviceHistory history;
    if (alive) {
        loopback::TcpPeer peer(runner::TcpPort, 5000);
        acknowledged = soak::sendAcknowledged(peer, last);
        const auto until = Clock::now() + 20s;
        while (!(shown = regionsShow(program, last)) && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);  // a few more ticks to the device
        memoryAfter = residentKiB(program.pid());
        history = historyOf(program.usbWrites());
        onUsb = history.last[0] == soak::usbStream(last, 1) && history.last[1] == soak::usbStream(last, 2);
        peer.close();
        const auto asked = Clock::now();
        const runner::ProcessEnd ended = program.close(30s);
        closeSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
        exitedZero = ended.exited && ended.code == 0;
        freed = runner::programPortsReleased();
    }

    std::printf("hostile-peer soak of lumeto-bridge.exe under Wine, %d s on loopback, stand-in USB interface\n",
                seconds);
    peers.printCounts();
    std::printf("  ticks that changed universe 1 on the device  %ld\n", history.changes);
    std::printf("  resident memory after warm-up / peak / end %ld / %ld / %ld KiB (growth %ld KiB)\n",
                memoryBefore, memoryPeak, memoryAfter, memoryAfter - memoryBefore);
    std::printf("  closing the window (taskkill under Wine) to its end  %.2f s\n", closeSeconds);
    check(alive, "the program ran through");
    check(acknowledged, "a well-behaved sender is still acknowledged");
    check(shown, "its newest frame is in both preview regions");
    check(onUsb, "and was the last frame written to the USB interface");
    check(memoryAfter >= 0 && memoryAfter - memoryBefore <= MemoryBoundKiB, "memory grew by at most 16 MiB");
    check(exitedZero, "closing the window: exit code 0");
    check(freed, "ports freed");
    return ok ? 0 : 1;
}
