// From a replug to the first write: an FT232R emulated with umockdev (run under
// umockdev-wrapper) is unplugged while it is driven, plugged back in 200 ms later, and the time
// from the plug until the first bulk transfer reaches the new device is taken, many times over.
// For the first attached interface (without --usb) and for an interface named by its serial
// number (lumeto), each fed by a 20 ms tick, their searches woken by USB plug events.
//   usbReplugBench [--quick]
#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ft232rEmulator.h"
#include "output/oneCallAtATime.h"
#include "output/usbOutputs.h"
#include "platform/hotplug/usbHotplug.h"
#include "resultTable.h"
#include "support/recordingReporter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr auto Unplugged = 200ms;  // between the unplug and the plug
constexpr auto GiveUp = 5s;        // a replug not written by then counts as missed

struct Replugs {
    std::vector<double> ms;
    int missed = 0;
};

// `replugs` times: unplugs the device, plugs it back and waits for its first write, with
// `between` running each change of the test bed while no driver call is under way and `wait`
// letting the driving side run until its condition holds.
// The device is unplugged again at the end.
template <typename Between, typename Wait>
Replugs replug(Ft232rTestbed& testbed, int device, int replugs, Between between, Wait wait)
{
    Replugs result;
    for (int i = 0; i < replugs; ++i) {
        between([&] { testbed.unplug(device); });
        wait([] { return false; }, Unplugged);
        Clock::time_point plugged;
        between([&] {
            device = testbed.plug("FTREPLUG");
            plugged = Clock::now();
        });
        if (!wait([&] { return !testbed.bulkWrites(device).empty(); }, GiveUp)) {
            ++result.missed;
            continue;
        }
        result.ms.push_back(Ms(testbed.bulkWrites(device).front().at - plugged).count());
        wait([] { return false; }, 100ms);  // driven for a while before the next unplug
    }
    between([&] { testbed.unplug(device); });
    return result;
}

void addRows(const std::string& name, const Replugs& r, ResultTable& table)
{
    table.add({"replug-to-write, " + name, "p50", Percentile(r.ms, 50), "ms", std::nullopt});
    table.add({"replug-to-write, " + name, "p99", Percentile(r.ms, 99), "ms", 300.0});
    table.add({"replug-to-write, " + name, "missed", static_cast<double>(r.missed), "", 0.0});
}

// One interface (`setting`; an empty serial: the first attached one) fed by a 20 ms tick, its
// searches woken by the USB plug events of the test bed's uevents.
Replugs driven(Ft232rTestbed& testbed, const UsbInterfaceSetting& setting, int replugs)
{
    OneCallAtATime usb{ftdi::systemDriver()};
    const int device = testbed.plug("FTREPLUG");
    RecordingReporter lines;
    UsbOutputs outputs({setting}, 40, usb, lines);
    const hotplug::UsbWatch watch([&] { outputs.plugged(); });
    std::atomic<bool> feeding{true};
    std::thread tick([&] {
        std::uint8_t channels[1024] = {};
        for (auto at = Clock::now(); feeding; at += 20ms) {
            std::this_thread::sleep_until(at);
            outputs.handOver(channels, true);
        }
    });
    const auto wait = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return done();
    };
    wait([&] { return !testbed.bulkWrites(device).empty(); }, GiveUp);
    const Replugs result = replug(testbed, device, replugs, [&](auto change) { usb.between(change); }, wait);
    feeding = false;
    tick.join();
    outputs.stop();
    if (!watch.watching())
        std::cerr << "no USB plug events: the slow poll alone found the interface\n";
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int replugs = quick ? 10 : 50;
    Ft232rTestbed testbed;  // before the first libusb call
    ResultTable table;
    if (!Ft232rTestbed::active()) {
        table.skipped("replug-to-write", "needs umockdev-wrapper");
        table.print(std::cout);
        return 1;
    }
    std::cerr << "replug-to-write: " << replugs << " replugs each\n";
    addRows("first attached", driven(testbed, FirstAttachedInterface, replugs), table);
    addRows("by serial (lumeto)", driven(testbed, {"FTREPLUG", UsbKind::Lumeto, 0}, replugs), table);
    table.note("From the plug (the emulated device back in sysfs, its uevent sent) to the end of its first bulk "
               "transfer; the device was unplugged for 200 ms, while the interface was written every 20 ms. Before the "
               "plug events: 14 ms p50 / 19 ms p99 for the first attached interface (the window's tick listed and "
               "tried every 20 ms), 315 / 321 ms by serial (a search twice a second).");
    table.print(std::cout);
    return table.allGoalsMet() ? 0 : 1;
}
