// Time of a tick's USB work on the first attached interface's thread: the liveness poll, then
// each universe encoded and written (what its output does at each hand-over once the interface is
// open). Against the simulated driver, and against this system's backend with an
// emulated interface (emulatedUsb.h): libftdi1 and an FT232R emulated with umockdev on Linux (run
// under umockdev-wrapper; the emulation's own work is in the figure), the D2XX backend and the
// stand-in ftd2xx.dll on Windows. Channels all 0x00 and all 0xFF (the longest streams).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "emulatedUsb.h"
#include "output/lumetoStream.h"
#include "platform/ftdi/ftdiSimulated.h"

namespace {

constexpr int Warmup = 2000;
constexpr int Ticks = 20000;

std::array<std::uint8_t, 1024> frame;  // the current frame's channels

struct Figures {
    double median;
    double p99;
};

struct Quiet final : Reporter {
    void say(const std::string&, ReportTo) override {}
};

// The open device of the bound driver, and whether its last tick's calls all succeeded.
struct Open {
    ftdi::Driver* driver = nullptr;
    ftdi::Handle handle = 0;
    bool ok = true;
} device;

void tick()
{
    Quiet quiet;
    const std::string name = "bench";
    const UsbLink link{*device.driver, device.handle, quiet, name};
    std::uint32_t queued = 0;
    device.ok = device.driver->queueStatus(device.handle, queued) == ftdi::Ok;
    device.ok = LumetoStream::writeBoth(link, {frame, 1}) && device.ok;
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

// Opens device 0 of `driver`; false when there is none to open.
bool openDevice(ftdi::Driver& driver)
{
    std::uint32_t count = 0;
    device = {&driver, 0, true};
    return driver.countDevices(count) == ftdi::Ok && count > 0 && driver.open(0, device.handle) == ftdi::Ok;
}

template <typename BetweenTicks>
bool run(const char* driverName, BetweenTicks betweenTicks)
{
    for (const std::uint8_t level : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        frame.fill(level);
        const Figures figures = measure(betweenTicks);
        if (!device.ok) {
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
    if (!openDevice(simulated) || !run("simulated", [&] { simulated.clearRecords(); }))
        return 1;
    simulated.close(device.handle);

    if (!plugged || !openDevice(ftdi::systemDriver())) {
        std::printf("%-24s not measured: %s\n", "system backend", plugged ? "no interface listed" : error.c_str());
        return 0;
    }
    const bool ok = run("system backend", [] {});
    ftdi::systemDriver().close(device.handle);
    return ok ? 0 : 1;
}
