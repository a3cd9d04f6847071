// Time of a tick's USB work below the window: the liveness poll, then each universe encoded into
// the transmit buffer and written, through the program's wrappers (what SendToUsb does once the
// interface is open). Against the simulated driver, and against this system's backend with an
// emulated interface (emulatedUsb.h): libftdi1 and an FT232R emulated with umockdev on Linux (run
// under umockdev-wrapper; the emulation's own work is in the figure), the D2XX backend and the
// stand-in ftd2xx.dll on Windows. Channels all 0x00 and all 0xFF (the longest streams).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "emulatedUsb.h"
#include "output/usbEncoder.h"
#include "output/usbInterfaceUnit.h"
#include "platform/ftdi/ftdiSimulated.h"

namespace {

constexpr int Warmup = 2000;
constexpr int Ticks = 20000;

std::uint8_t frame[2 * UniverseChannels];  // the current frame's channels

struct Figures {
    double median;
    double p99;
};

void tick()
{
    UsbQueueStatus();
    for (int u = 0; u < 2; ++u) {
        const std::span<const std::uint8_t, UniverseChannels> universe(frame + u * UniverseChannels,
                                                                      UniverseChannels);
        const std::size_t n = EncodeUniverse(universe, u == 0 ? Universe1Code : Universe2Code, UsbTxBuffer);
        UsbReportErrors = true;
        UsbWrite(static_cast<std::uint32_t>(n));
    }
}

template <typename BetweenTicks>
Figures measure(BetweenTicks betweenTicks)
{
    std::vector<double> micros;
    micros.reserve(Ticks);
    for (int i = 0; i < Warmup + Ticks; ++i) {
        betweenTicks();
        const auto start = std::chrono::steady_clock::now();
        tick();
        const auto end = std::chrono::steady_clock::now();
        if (i >= Warmup)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// Opens device 0 of the bound driver; false when there is none to open.
bool openDevice()
{
    UsbDeviceCount = 0;
    if (GetFTDeviceCount() != ftdi::Ok || UsbDeviceCount == 0 || UsbOpen() != ftdi::Ok)
        return false;
    UsbReady = true;
    return true;
}

template <typename BetweenTicks>
bool run(const char* driverName, BetweenTicks betweenTicks)
{
    for (const std::uint8_t level : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::memset(frame, level, sizeof frame);
        const Figures figures = measure(betweenTicks);
        if (!UsbReady) {
            std::fprintf(stderr, "%s: the device was not written as expected\n", driverName);
            return false;
        }
        std::printf("%-24s %-10s %10.2f %10.2f\n", driverName, level == 0xFF ? "all 0xFF" : "all 0x00",
                    figures.median, figures.p99);
    }
    return true;
}

}  // namespace

int main()
{
    // Plugged before the system backend's first use.
    EmulatedUsb emulated;
    std::string error;
    const bool plugged = emulated.plug(error);

    std::printf("USB work of one tick (poll, encode and write both universes), %d ticks per row"
                " (microseconds)\n", Ticks);
    std::printf("%-24s %-10s %10s %10s\n", "driver", "channels", "median", "p99");

    ftdi::SimulatedDriver simulated;
    simulated.keepWrittenBytes(false);
    simulated.attach("BENCH001");
    ftdi::bind(simulated);
    if (!openDevice() || !run("simulated", [&] { simulated.clearRecords(); }))
        return 1;
    UsbClose();

    ftdi::bind(ftdi::systemDriver());
    if (!plugged || !openDevice()) {
        std::printf("%-24s not measured: %s\n", "system backend", plugged ? "no interface listed" : error.c_str());
        return 0;
    }
    const bool ok = run("system backend", [] {});
    UsbClose();
    return ok ? 0 : 1;
}
