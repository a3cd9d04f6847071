// Hostile-peer soak of the Windows build: lumeto-bridge.exe as it ships, under Wine, beside the
// stand-in ftd2xx.dll with one interface attached, on its own ports, under the soak's peers on
// Linux over loopback. Nothing steers the unchanged program from outside, so unlike hostileSoak
// it switches no outputs and fails no device.
//   hostileSoakWine WINDOWS_BUILD_DIR [SECONDS]     (default 600; ./bench.sh --windows-soak)
// Needs a Wine session (tools/wineSession.sh). Afterwards: the program is alive, a well-behaved
// sender is still acknowledged and its newest frame is in both regions (read by previewReader.exe)
// and was the last written to the interface, memory grew by little, and closing its window ends
// it with exit code 0, its ports freed. Prints a summary; exit code 0 only when every check holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridgeProcess.h"
#include "output/dumpedLevels.h"
#include "soak.h"
#include "support/hostilePeers.h"
#include "usbWrites.h"
#include "wineBridge.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hostile::Bytes;

constexpr long MemoryBoundKiB = 16 * 1024;

bool regionsShow(const runner::WineBridge& program, const Bytes& frame)
{
    const runner::ToolRun reader = program.previewReader({"--dump"});
    return reader.exitCode == 0 && dumpedLevels(reader.output, 1) == frameLevels(frame, 1) &&
           dumpedLevels(reader.output, 2) == frameLevels(frame, 2);
}

// How many writes changed universe 1 on the interface: the frames it showed, one tick each.
long universe1Changes(const std::vector<runner::UsbWrite>& writes)
{
    long changes = 0;
    runner::UsbWrite previous;
    for (const runner::UsbWrite& write : writes)
        if (runner::universeOf(write) == 1 && write != previous) {
            ++changes;
            previous = write;
        }
    return changes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostileSoakWine WINDOWS_BUILD_DIR [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 600;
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
    hostile::Peers peers({runner::TcpPort, runner::UdpPort, runner::AckPort});
    std::this_thread::sleep_for(3s);
    const long memoryBefore = soak::residentKiB(program.pid());
    long memoryPeak = memoryBefore;
    bool alive = true;
    while (Clock::now() < end && (alive = program.running())) {
        std::this_thread::sleep_for(250ms);
        memoryPeak = std::max(memoryPeak, soak::residentKiB(program.pid()));
    }
    peers.stop();

    bool ok = alive;
    // Every peer has closed or reset its connections: none of them may be left half-closed or
    // waiting to be accepted, within the time a stalled message takes to be given up.
    const soak::PortState portState = soak::settledPortState(runner::TcpPort, 3000);
    const auto check = [&](bool holds, const char* what) {
        std::printf("  %-58s %s\n", what, holds ? "yes" : "NO");
        ok = ok && holds;
    };
    const Bytes last = hostile::numberedFrame(6, 424242);
    bool acknowledged = false, shown = false, onUsb = false, exitedZero = false, freed = false;
    long memoryAfter = -1;
    double closeSeconds = 0;
    long shownOnDevice = 0;
    if (alive) {
        loopback::TcpPeer peer(runner::TcpPort, 5000);
        acknowledged = hostile::sendAcknowledged(peer, last);
        const auto until = Clock::now() + 20s;
        while (!(shown = regionsShow(program, last)) && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);  // a few more ticks to the device
        memoryAfter = soak::residentKiB(program.pid());
        const std::vector<runner::UsbWrite> writes = program.usbWrites();
        shownOnDevice = universe1Changes(writes);
        onUsb = runner::lastWriteOf(writes, 1) == runner::usbStreamOf(last, 1) &&
                runner::lastWriteOf(writes, 2) == runner::usbStreamOf(last, 2);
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
    soak::printPortState(runner::TcpPort, portState);
    std::printf("  frames shown (ticks that changed universe 1 on the device) %ld\n", shownOnDevice);
    std::printf("  resident memory after warm-up / peak / end %ld / %ld / %ld KiB (growth %ld KiB)\n",
                memoryBefore, memoryPeak, memoryAfter, memoryAfter - memoryBefore);
    std::printf("  closing the window (taskkill under Wine) to its end  %.2f s\n", closeSeconds);
    check(alive, "the program ran through");
    check(portState.halfClosed == 0 && portState.acceptQueue == 0, "no connection half-closed or left in the accept queue");
    check(acknowledged, "a well-behaved sender is still acknowledged");
    check(shown, "its newest frame is in both preview regions");
    check(onUsb, "and was the last frame written to the USB interface");
    check(memoryAfter >= 0 && memoryAfter - memoryBefore <= MemoryBoundKiB, "memory grew by at most 16 MiB");
    check(exitedZero, "closing the window: exit code 0");
    check(freed, "ports freed");
    return ok ? 0 : 1;
}
