#include <random>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "bridgeFeed.h"
#include "rttStats.h"

namespace {

using Clock = std::chrono::steady_clock;

bool bothShow(runner::RegionWatch& watch, int level)
{
    return watch.level(1, 1) == level && watch.level(2, 1) == level;
}

}  // namespace

bool sampleLatency(BridgeFeed& feed, int samples, int shownLevel, std::chrono::microseconds maxPause,
                   const LatencyProbe& probe, LatencySamples& out, std::string& error)
{
    std::mt19937 random(20);
    std::uniform_int_distribution<long long> pauseUs(0, maxPause.count());
    int level = shownLevel;
    for (int i = 0; i < samples; ++i) {
        level = level % 250 + 1;  // never the level shown now
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        const std::vector<std::uint8_t> channels(1024, std::uint8_t(level));
        const auto sentAt = Clock::now();
        if (!feed.send(channels, error))
            return false;
        if (const std::optional<double> ms = probe(level, sentAt, Clock::now()))
            out.ms.push_back(*ms);
        else
            ++out.missed;
    }
    return true;
}

void addLatencyRows(const std::string& name, const LatencySamples& samples, double goalP99,
                    const std::string& missedFigure, ResultTable& table)
{
    double sum = 0;
    for (double l : samples.ms)
        sum += l;
    const sender::RttSummary s = sender::summarize(samples.ms);
    table.add({name, "mean", samples.ms.empty() ? 0 : sum / double(samples.ms.size()), "ms", {}});
    table.add({name, "median", s.median, "ms", {}});
    table.add({name, "99th percentile", s.p99, "ms", goalP99});
    table.add({name, "maximum", s.max, "ms", {}});
    table.add({name, missedFigure, double(samples.missed), "", 0.0});
}

bool benchLatency(sender::Protocol protocol, int samples, runner::RegionWatch& watch,
                  ResultTable& table, std::string& error)
{
    BridgeFeed feed(protocol);
    if (!feed.open(error))
        return false;
    // From sending until both regions show the level, polled every 50 us.
    const LatencyProbe regionsShow = [&watch](int level, Clock::time_point sentAt, Clock::time_point) {
        while (!bothShow(watch, level) && Clock::now() - sentAt < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!bothShow(watch, level))
            return std::optional<double>();
        return std::optional<double>(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
    };
    LatencySamples latencies;
    if (!sampleLatency(feed, samples, watch.level(1, 1), std::chrono::milliseconds(20), regionsShow, latencies, error))
        return false;
    const std::string name = std::string("latency ") +
                             (protocol == sender::Protocol::Tcp ? "TCP" : "UDP") + " (" +
                             std::to_string(samples) + " frames)";
    addLatencyRows(name, latencies, 21.0, "frames never shown (1 s)", table);
    return true;
}
