#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "bridgeFeed.h"
#include "rttStats.h"
#include "sleepLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FramePeriod = std::chrono::milliseconds(20);

// Sends 50 frames a second from `start` on until `stop`; each frame carries the next count
// in channel 1 of each universe, so that every frame differs from the one before.
void feed(sender::Protocol protocol, Clock::time_point start, std::atomic<std::uint32_t>& count,
          const std::atomic<bool>& stop, std::string& error)
{
    BridgeFeed link(protocol);
    if (!link.open(error))
        return;
    std::vector<std::uint8_t> channels(1024, 0);
    for (auto next = start; !stop; next += FramePeriod) {
        std::this_thread::sleep_until(next);
        const std::uint8_t level = std::uint8_t(count++);
        channels[0] = channels[512] = level;
        if (!link.send(channels, error))
            return;
    }
}

}  // namespace

bool benchTickTiming(double seconds, runner::RegionWatch& watch, ResultTable& table,
                     TimeWindow& window, std::string& error)
{
    std::atomic<std::uint32_t> count{0};
    std::atomic<bool> stop{false};
    std::string tcpError, udpError;
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::thread tcp(feed, sender::Protocol::Tcp, start, std::ref(count), std::cref(stop), std::ref(tcpError));
    std::thread udp(feed, sender::Protocol::Udp, start + FramePeriod / 2, std::ref(count), std::cref(stop),
                    std::ref(udpError));
    SleepLoop reference(start, FramePeriod);

    std::vector<Clock::time_point> changes;
    int shown = watch.level(1, 1);
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        const int level = watch.level(1, 1);
        if (level != shown) {
            changes.push_back(Clock::now());
            shown = level;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    window = {start, end};
    stop = true;
    tcp.join();
    udp.join();
    const std::vector<double> referenceDeviations = reference.stop();
    if (!tcpError.empty() || !udpError.empty()) {
        error = "feeding frames: " + tcpError + udpError;
        return false;
    }

    // A tick without a new frame shows no change: such a gap spans several periods.
    std::vector<double> deviations;
    int spanning = 0;
    for (std::size_t i = 2; i < changes.size(); ++i) {  // the first change may predate the feeds
        const double gap = std::chrono::duration<double, std::milli>(changes[i] - changes[i - 1]).count();
        const double periods = std::max(1.0, std::round(gap / 20.0));
        if (periods > 1)
            ++spanning;
        deviations.push_back(std::fabs(gap / periods - 20.0));
    }
    const sender::RttSummary s = sender::summarize(deviations);
    const std::string name = "tick period, region watch (" + std::to_string(int(seconds)) + " s)";
    table.add({name, "periods measured", double(deviations.size()), "", {}});
    table.add({name, "median |period - 20 ms|", s.median, "ms", {}});
    table.add({name, "99th pct |period - 20 ms|", s.p99, "ms", 1.0});
    table.add({name, "maximum |period - 20 ms|", s.max, "ms", {}});
    const sender::RttSummary r = sender::summarize(referenceDeviations);
    table.add({"reference: plain 20 ms sleep loop", "99th pct |period - 20 ms|", r.p99, "ms", {}});
    table.add({"reference: plain 20 ms sleep loop", "maximum |period - 20 ms|", r.max, "ms", {}});
    if (spanning > 0)
        table.note(std::to_string(spanning) + " tick gaps spanned several periods (no new frame in a "
                                              "tick) and were divided by their number of periods");
    return true;
}

bool ticksWithin(const std::string& output, const TimeWindow& window, std::vector<double>& deviations,
                 std::vector<double>& workMs, std::string& error)
{
    std::vector<Clock::time_point> ticks;
    std::istringstream lines(output);
    std::string word;
    long long start = 0, duration = 0;
    while (lines >> word) {
        if (word != "tick" || !(lines >> start >> duration))
            continue;
        const Clock::time_point at{Clock::duration(start)};
        if (at >= window.from && at <= window.to) {
            ticks.push_back(at);
            workMs.push_back(std::chrono::duration<double, std::milli>(Clock::duration(duration)).count());
        }
    }
    if (ticks.size() < 2) {
        error = "the instrumented program reported no ticks";
        return false;
    }
    for (std::size_t i = 1; i < ticks.size(); ++i)
        deviations.push_back(
            std::fabs(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count() - 20.0));
    return true;
}

bool addInstrumentedTicks(const std::string& probeOutput, const TimeWindow& window, ResultTable& table,
                          std::string& error)
{
    std::vector<double> deviations, workMs;
    if (!ticksWithin(probeOutput, window, deviations, workMs, error))
        return false;
    const sender::RttSummary s = sender::summarize(deviations);
    const std::string name = "tick period, instrumented";
    table.add({name, "periods measured", double(deviations.size()), "", {}});
    table.add({name, "median |period - 20 ms|", s.median, "ms", {}});
    table.add({name, "99th pct |period - 20 ms|", s.p99, "ms", 1.0});
    table.add({name, "maximum |period - 20 ms|", s.max, "ms", {}});
    const sender::RttSummary work = sender::summarize(workMs);
    table.add({name, "tick handler time, median", work.median, "ms", {}});
    table.add({name, "tick handler time, p99", work.p99, "ms", {}});
    table.add({name, "tick handler time, maximum", work.max, "ms", {}});
    return true;
}

bool addBareTicks(const std::string& bareOutput, const TimeWindow& window, ResultTable& table, std::string& error)
{
    std::vector<double> deviations, workMs;
    if (!ticksWithin(bareOutput, window, deviations, workMs, error))
        return false;
    const sender::RttSummary s = sender::summarize(deviations);
    const std::string name = "reference: bare window, 20 ms timer only";
    table.add({name, "median |period - 20 ms|", s.median, "ms", {}});
    table.add({name, "99th pct |period - 20 ms|", s.p99, "ms", {}});
    table.add({name, "maximum |period - 20 ms|", s.max, "ms", {}});
    return true;
}
