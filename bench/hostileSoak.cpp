// Hostile-peer soak: the bridge (the window with its message loop, in a child process, on a
// simulated USB interface) under well-behaved and hostile peers on loopback, while its outputs
// are switched and its USB device detached and re-attached.
//   hostileSoak [SECONDS]     (default 60)
// Afterwards: the bridge is alive, a well-behaved sender is still acknowledged and its newest
// frame is in both outputs, memory grew by little, and SIGTERM ends it with exit code 0 within a
// second with its ports freed. Prints a summary; exit code 0 only when every check holds.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "forwardingDriver.h"
#include "soak.h"
#include "support/hostilePeers.h"
#include "usbWrites.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "version/version.h"
#include "output/hexText.h"
#include "output/sharedMemoryOutput.h"
#include "output/usbEncoder.h"
#include "platform/ftdi/ftdiSimulated.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hostile::Bytes;

constexpr long MemoryBoundKiB = 16 * 1024;
const std::string Serial = "SOAK0001";

struct Setup {
    int seconds;
    int tcpPort;
    int udpPort;
    int replyPort;
    std::string region1;
    std::string region2;
    std::string reportPath;
};

// The simulated driver with the last write of each universe kept aside: the simulated driver
// itself keeps no bytes here (its record would grow for the whole run).
class LastWrites final : public ForwardingDriver {
public:
    explicit LastWrites(ftdi::SimulatedDriver& inner) : ForwardingDriver(inner) {}
    ftdi::Status write(ftdi::Handle handle, const void* data, std::uint32_t count, std::uint32_t& written) override
    {
        const ftdi::Status status = inner_.write(handle, data, count, written);
        if (status == ftdi::Ok && count > 1) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            (bytes[1] == Universe1Code ? universe1 : universe2).assign(bytes, bytes + count);
        }
        return status;
    }
    Bytes universe1, universe2;  // the USB interface's thread; read once the outputs have stopped
};

// The bridge process: the program's own start-up and message loop, plus a fault injector on
// the GUI thread that switches the outputs and detaches, re-attaches and fails the device until
// the soak time is over, then leaves everything on and attached.
int runBridge(const Setup& setup, int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    ftdi::SimulatedDriver simulated;
    simulated.keepWrittenBytes(false);
    simulated.attach(Serial);
    LastWrites driver(simulated);
    ftdi::bind(driver);
    Bridge bridge({setup.region1, setup.region2});
    auto* form = new TmainForm(bridge);
    form->EditPortTCP.setText(std::to_string(setup.tcpPort));
    form->EditClientUDP.setText(std::to_string(setup.udpPort));
    form->EditServerPort.setText(std::to_string(setup.replyPort));
    bridge.StartOutputs(BridgeOptions{});  // on the driver bound
    OutputsControl& outputs = *bridge.Outputs();
    // The simulated device's plugs, as the USB watch tells of a real one's.
    const auto attach = [&] {
        simulated.attach(Serial);
        outputs.usbPlugged();
    };

    int faults = 0;
    bool attached = true;
    std::minstd_rand random(7);
    const auto end = Clock::now() + std::chrono::seconds(setup.seconds);
    ui::Timer injector(150);
    injector.onTimer([&] {
        simulated.clearRecords();
        if (Clock::now() >= end) {
            // Put everything back. A write that failed while the device kept answering the poll
            // stops output until the device is lost (as on Windows), so it is re-plugged: detached
            // now, attached at the next pass.
            form->CheckBoxFTDI.setChecked(true);
            form->CheckBoxMap3D.setChecked(true);
            simulated.clearFailures();
            if (attached)
                simulated.detach(Serial);
            else
                attach();
            attached = !attached;
            if (attached)
                injector.setEnabled(false);
            return;
        }
        switch (random() % 6) {
        case 0: form->CheckBoxFTDI.setChecked(!form->CheckBoxFTDI.checked()); break;
        case 1: form->CheckBoxMap3D.setChecked(!form->CheckBoxMap3D.checked()); break;
        case 2:
            attached ? (void)simulated.detach(Serial) : attach();
            attached = !attached;
            ++faults;
            break;
        case 3: simulated.fail(ftdi::SimulatedDriver::Call::Write, ftdi::IoError, 1); ++faults; break;
        case 4: simulated.fail(ftdi::SimulatedDriver::Call::QueueStatus, ftdi::IoError, 1); ++faults; break;
        default: simulated.fail(ftdi::SimulatedDriver::Call::Open, ftdi::DeviceNotOpened, 3); ++faults; break;
        }
    });
    injector.setEnabled(true);
    app.run(*form);
    bridge.StopOutputs();
    delete form;
    std::ofstream report(setup.reportPath, std::ios::binary);
    const auto put = [&](const Bytes& b) {
        const std::uint32_t n = static_cast<std::uint32_t>(b.size());
        report.write(reinterpret_cast<const char*>(&n), sizeof n);
        report.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(n));
    };
    report.write(reinterpret_cast<const char*>(&faults), sizeof faults);
    put(driver.universe1);
    put(driver.universe2);
    return 0;
}

bool regionShows(const std::string& name, const std::uint8_t* universe)
{
    shm::Handle handle;
    if (shm::openReadOnly(name, handle) != shm::OpenResult::Opened)
        return false;
    std::uint8_t text[HexTextSize];
    const bool read = shm::readRegion(handle, text, sizeof text) == static_cast<std::int64_t>(sizeof text);
    shm::close(handle);
    std::uint8_t levels[UniverseSize];
    return read && ReadHexText(text, levels) == HexTextState::Valid && std::memcmp(levels, universe, UniverseSize) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Setup setup;
    setup.seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    setup.tcpPort = loopback::freeTcpPort();
    setup.udpPort = loopback::freeUdpPort();
    setup.replyPort = loopback::freeUdpPort();  // the well-behaved UDP sender's
    const std::string prefix = "LumetoSoak-" + std::to_string(getpid()) + "-";
    setup.region1 = prefix + "1";
    setup.region2 = prefix + "2";
    setup.reportPath = "/tmp/" + prefix + "report";

    const pid_t bridge = fork();
    if (bridge == 0)
        _exit(runBridge(setup, argc, argv));

    std::atomic<bool> stop{false};
    std::atomic<int> crashes{0};
    std::this_thread::sleep_for(1s);  // start-up
    const auto end = Clock::now() + std::chrono::seconds(setup.seconds);
    hostile::Peers soakPeers({setup.tcpPort, setup.udpPort, setup.replyPort});

    // What the preview sees: its region 1 sampled every 20 ms, counted when it changed.
    std::atomic<long> shownChanges{0};
    std::thread sampler([&] {
        std::uint8_t previous[HexTextSize] = {};
        while (!stop) {
            std::this_thread::sleep_for(20ms);
            shm::Handle handle;
            if (shm::openReadOnly(setup.region1, handle) != shm::OpenResult::Opened)
                continue;
            std::uint8_t text[HexTextSize];
            if (shm::readRegion(handle, text, sizeof text) == static_cast<std::int64_t>(sizeof text)
                && std::memcmp(text, previous, sizeof text) != 0) {
                std::memcpy(previous, text, sizeof text);
                ++shownChanges;
            }
            shm::close(handle);
        }
    });

    std::this_thread::sleep_for(3s);
    const long memoryBefore = soak::residentKiB(bridge);
    long memoryPeak = memoryBefore;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(250ms);
        int status = 0;
        if (waitpid(bridge, &status, WNOHANG) == bridge) {
            ++crashes;
            break;
        }
        memoryPeak = std::max(memoryPeak, soak::residentKiB(bridge));
    }
    stop = true;
    soakPeers.stop();
    sampler.join();

    bool ok = crashes == 0;
    const auto check = [&](bool holds, const char* what) {
        std::printf("  %-58s %s\n", what, holds ? "yes" : "NO");
        ok = ok && holds;
    };
    std::this_thread::sleep_for(1s);  // the fault injector has put everything back
    // Every peer has closed or reset its connections: none of them may be left half-closed or
    // waiting to be accepted, within the time a stalled message takes to be given up.
    const soak::PortState portState = soak::settledPortState(setup.tcpPort, 3000);
    const Bytes last = hostile::numberedFrame(6, 424242);
    bool acknowledged = false, shown = false, onUsb = false, quick = false, exitedZero = false;
    long memoryAfter = -1;
    if (crashes == 0) {
        loopback::TcpPeer peer(setup.tcpPort, 5000);
        acknowledged = hostile::sendAcknowledged(peer, last);
        const auto until = Clock::now() + 5s;
        while (!(shown = regionShows(setup.region1, last.data()) && regionShows(setup.region2, last.data() + 512))
               && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);  // a few more ticks to the device
        memoryAfter = soak::residentKiB(bridge);
        peer.close();
        const auto signalled = Clock::now();
        kill(bridge, SIGTERM);
        int status = 0;
        while (waitpid(bridge, &status, WNOHANG) != bridge && Clock::now() - signalled < 10s)
            std::this_thread::sleep_for(5ms);
        quick = Clock::now() - signalled <= 1s;
        exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            kill(bridge, SIGKILL);
            waitpid(bridge, nullptr, 0);
        }
    } else {
        kill(bridge, SIGKILL);
        waitpid(bridge, nullptr, 0);
    }
    int faults = 0;
    std::ifstream report(setup.reportPath, std::ios::binary);
    if (report.read(reinterpret_cast<char*>(&faults), sizeof faults)) {
        Bytes written[2];
        for (Bytes& w : written) {
            std::uint32_t n = 0;
            report.read(reinterpret_cast<char*>(&n), sizeof n);
            w.resize(n);
            report.read(reinterpret_cast<char*>(w.data()), n);
        }
        onUsb = written[0] == runner::usbStreamOf(last, 1) && written[1] == runner::usbStreamOf(last, 2);
    }
    std::remove(setup.reportPath.c_str());
    shm::remove(setup.region1);
    shm::remove(setup.region2);

    std::printf("hostile-peer soak, %d s on loopback, simulated USB interface\n", setup.seconds);
    soakPeers.printCounts();
    soak::printPortState(setup.tcpPort, portState);
    std::printf("  frames shown (preview samples every 20 ms that changed) %ld\n", shownChanges.load());
    std::printf("  device faults injected                     %d\n", faults);
    std::printf("  crashes                                    %d\n", crashes.load());
    std::printf("  resident memory after warm-up / peak / end %ld / %ld / %ld KiB (growth %ld KiB)\n",
                memoryBefore, memoryPeak, memoryAfter, memoryAfter - memoryBefore);
    check(portState.halfClosed == 0 && portState.acceptQueue == 0, "no connection half-closed or left in the accept queue");
    check(acknowledged, "a well-behaved sender is still acknowledged");
    check(shown, "its newest frame is in both preview regions");
    check(onUsb, "and was the last frame written to the USB interface");
    check(memoryAfter >= 0 && memoryAfter - memoryBefore <= MemoryBoundKiB, "memory grew by at most 16 MiB");
    check(exitedZero, "SIGTERM: exit code 0");
    check(quick, "SIGTERM: ended within a second");
    check(loopback::bindsWithAddressReuse(loopback::Protocol::Tcp, setup.tcpPort), "TCP port freed");
    check(loopback::bindsWithAddressReuse(loopback::Protocol::Udp, setup.udpPort), "UDP port freed");
    return ok ? 0 : 1;
}
