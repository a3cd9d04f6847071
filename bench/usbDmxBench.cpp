// The USB DMX interfaces named by serial number, below the window: a Pro widget on universe 1 and
// an Open cable on universe 2 at once (usbDmxDevices.h), fed by a 20 ms tick whose levels change
// every fifth tick. From the driver's calls (probedDriver.h): the cable's frame period against a
// bare thread on the same schedule, its breaks, marks-after-break and breaks within a frame's wire
// time, the rate reached at 40 and 44 frames a second; the latency from a frame's acknowledgement
// (a uniform point within the tick before the hand-over) until its levels were written to each
// interface; the process's CPU with both interfaces against none.
//   usbDmxBench [--quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/openDmxFrame.h"
#include "output/usbOutputs.h"
#include "probedDriver.h"
#include "processUsage.h"
#include "resultTable.h"
#include "usbDmxDevices.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using Event = ProbedDriver::Event;

constexpr auto TickPeriod = std::chrono::milliseconds(20);
constexpr int ChangeEvery = 5;                         // ticks
constexpr auto WarmUp = std::chrono::milliseconds(1500);  // opens and the widget's questions

struct Acknowledged {
    int level;
    Clock::time_point ack;
};

// The interfaces' lines, on standard error.
struct LinesToStandardError final : Reporter {
    void say(const std::string& line, ReportTo) override { std::cerr << line << "\n"; }
};

// Runs both interfaces for `time` at `rate`; the acknowledgements of the levels handed over.
std::vector<Acknowledged> run(ProbedDriver& probe, int rate, Clock::duration time)
{
    LinesToStandardError lines;
    UsbOutputs outputs({{"BENCHPRO", UsbKind::Pro, 1}, {"BENCHOPEN", UsbKind::Open, 2}}, rate, probe, lines);
    std::vector<Acknowledged> acks;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> withinTick(0, 20);
    std::uint8_t channels[1024] = {};
    int level = 1;
    auto tick = Clock::now();
    const auto end = tick + time;
    for (int n = 0; tick < end; ++n, tick += TickPeriod) {
        std::this_thread::sleep_until(tick);
        if (n % ChangeEvery == 0) {
            level = level % 250 + 1;
            channels[0] = channels[512] = static_cast<std::uint8_t>(level);
            const auto ack = Clock::now() - std::chrono::duration_cast<Clock::duration>(Ms(withinTick(random)));
            acks.push_back({level, ack});
        }
        outputs.handOver(channels, true);
    }
    outputs.stop();
    return acks;
}

// The handle whose writes have `size` bytes.
ftdi::Handle handleOf(const std::vector<Event>& events, std::uint32_t size)
{
    for (const Event& e : events)
        if (e.kind == Event::Write && e.size == size)
            return e.handle;
    return 0;
}

// Latency from each acknowledgement after the warm-up to the end of the first write of its level.
std::vector<double> latencies(const std::vector<Event>& events, ftdi::Handle handle,
                              const std::vector<Acknowledged>& acks, Clock::time_point from)
{
    std::vector<double> found;
    for (const Acknowledged& a : acks) {
        if (a.ack < from)
            continue;
        for (const Event& e : events) {
            if (e.kind == Event::Write && e.handle == handle && e.level == a.level && e.end >= a.ack) {
                found.push_back(Ms(e.end - a.ack).count());
                break;
            }
        }
    }
    return found;
}

struct OpenFigures {
    std::vector<double> periodError, breaks, mabs;
    int breaksInFrames = 0;
    double rate = 0;
};

OpenFigures openFigures(const std::vector<Event>& events, ftdi::Handle cable, int rate, Clock::time_point from)
{
    OpenFigures f;
    const double period = 1000.0 / rate;
    std::vector<Event> mine;
    for (const Event& e : events)
        if (e.handle == cable && e.start >= from)
            mine.push_back(e);
    std::vector<Clock::time_point> breakStarts;
    const Event* lastWrite = nullptr;
    for (std::size_t i = 0; i + 2 < mine.size(); ++i) {
        if (mine[i].kind != Event::BreakOn || mine[i + 1].kind != Event::BreakOff || mine[i + 2].kind != Event::Write)
            continue;
        // The break is on from the end of the first request to the end of the second; the mark
        // from there to the start of the write (its bytes go out only after that).
        f.breaks.push_back(Ms(mine[i + 1].end - mine[i].end).count() * 1000);
        f.mabs.push_back(Ms(mine[i + 2].start - mine[i + 1].end).count() * 1000);
        if (lastWrite != nullptr && mine[i].start < lastWrite->start + opendmx::FrameWireTime)
            ++f.breaksInFrames;
        if (!breakStarts.empty())
            f.periodError.push_back(std::abs(Ms(mine[i].start - breakStarts.back()).count() - period));
        breakStarts.push_back(mine[i].start);
        lastWrite = &mine[i + 2];
    }
    if (breakStarts.size() > 1)
        f.rate = (breakStarts.size() - 1) / std::chrono::duration<double>(breakStarts.back() - breakStarts.front()).count();
    return f;
}

// A plain thread sleeping to the same absolute schedule: the system's own floor.
std::vector<double> bareThread(int rate, Clock::duration time)
{
    const auto period = std::chrono::duration_cast<Clock::duration>(opendmx::FramePeriod(rate));
    std::vector<double> errors;
    auto next = Clock::now();
    auto last = next;
    for (const auto end = next + time; next < end;) {
        next += period;
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        errors.push_back(std::abs(Ms(now - last).count() - Ms(period).count()));
        last = now;
    }
    return errors;
}

double cpuPercent(double cpuSeconds, Clock::duration wall)
{
    return 100 * cpuSeconds / std::chrono::duration<double>(wall).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Clock::duration time = quick ? std::chrono::seconds(4) : std::chrono::seconds(15);
    ResultTable table;
    std::string error;
    ftdi::Driver* driver = plugBenchDevices(error);
    if (driver == nullptr) {
        table.skipped("USB DMX interfaces", error);
        table.print(std::cout);
        return 1;
    }
    ProbedDriver probe(*driver);

    // No USB output: the process's CPU over the same time, as the floor of the row below.
    const ProcessUsage idleBefore = readProcessUsage(benchProcessId());
    std::this_thread::sleep_for(time);
    const ProcessUsage idleAfter = readProcessUsage(benchProcessId());

    const std::vector<double> bare = bareThread(40, time);
    for (const int rate : {40, 44}) {
        const auto start = Clock::now();
        const ProcessUsage before = readProcessUsage(benchProcessId());
        const std::vector<Acknowledged> acks = run(probe, rate, time);
        const ProcessUsage after = readProcessUsage(benchProcessId());
        const auto wall = Clock::now() - start;
        const std::vector<Event> events = probe.events();
        probe.clear();
        const ftdi::Handle cable = handleOf(events, opendmx::FrameSize);
        const ftdi::Handle widget = handleOf(events, 518);
        const OpenFigures open = openFigures(events, cable, rate, start + WarmUp);
        const std::string at = " at " + std::to_string(rate) + " Hz";
        table.add({"open rate" + at, "frames a second", open.rate, "/s", rate == 40 ? std::optional<double>(40.5) : std::nullopt,
                   rate == 40 ? std::optional<double>(39.5) : std::nullopt});
        if (rate == 44)
            continue;
        table.add({"open period" + at, "p99 |period - 25 ms|", Percentile(open.periodError, 99), "ms", 1.0});
        table.add({"bare thread" + at, "p99 |period - 25 ms|", Percentile(bare, 99), "ms", std::nullopt});
        table.add({"open break", "p1", Percentile(open.breaks, 1), "us", std::nullopt, 110.0});
        table.add({"open break", "p99", Percentile(open.breaks, 99), "us", std::nullopt});
        table.add({"open mark-after-break", "p1", Percentile(open.mabs, 1), "us", std::nullopt, 12.0});
        table.add({"open breaks within a frame", "count", static_cast<double>(open.breaksInFrames), "", 0.0});
        const std::vector<double> openLatency = latencies(events, cable, acks, start + WarmUp);
        const std::vector<double> proLatency = latencies(events, widget, acks, start + WarmUp);
        table.add({"open ack-to-bytes" + at, "p50", Percentile(openLatency, 50), "ms", std::nullopt});
        table.add({"open ack-to-bytes" + at, "p99", Percentile(openLatency, 99), "ms", 1000.0 / rate + 21});
        table.add({"pro ack-to-bytes", "p50", Percentile(proLatency, 50), "ms", std::nullopt});
        table.add({"pro ack-to-bytes", "p99", Percentile(proLatency, 99), "ms", 21.0});
        table.add({"CPU, one pro and one open" + at, "process", cpuPercent(after.cpuSeconds - before.cpuSeconds, wall),
                   "% of a core", std::nullopt});
        table.add({"CPU, no USB output", "process", cpuPercent(idleAfter.cpuSeconds - idleBefore.cpuSeconds, time),
                   "% of a core", std::nullopt});
    }
    table.note("Times are taken at the driver's calls: a break from the end of the request that sets it to the "
               "end of the one that clears it, a mark-after-break from there to the start of the frame's write.");
    table.note("Linux: the emulated chips' own work (umockdev, in this process) is in the CPU figures.");
    table.print(std::cout);
    return table.allGoalsMet() ? 0 : 1;
}
