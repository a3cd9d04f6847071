#include <chrono>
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

bool benchLatency(sender::Protocol protocol, int samples, runner::RegionWatch& watch,
                  ResultTable& table, std::string& error)
{
    BridgeFeed feed(protocol);
    if (!feed.open(error))
        return false;
    std::mt19937 random(20);
    std::uniform_int_distribution<int> pauseUs(0, 20000);
    std::vector<double> latencies;
    int missed = 0;
    int level = watch.level(1, 1);
    for (int i = 0; i < samples; ++i) {
        level = level % 250 + 1;  // never the level shown now
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        const std::vector<std::uint8_t> channels(1024, std::uint8_t(level));
        const auto sentAt = Clock::now();
        if (!feed.send(channels, error))
            return false;
        while (!bothShow(watch, level) && Clock::now() - sentAt < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!bothShow(watch, level)) {
            ++missed;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
    }
    const std::string name = std::string("latency ") +
                             (protocol == sender::Protocol::Tcp ? "TCP" : "UDP") + " (" +
                             std::to_string(samples) + " frames)";
    double sum = 0;
    for (double l : latencies)
        sum += l;
    const sender::RttSummary s = sender::summarize(latencies);
    table.add({name, "mean", latencies.empty() ? 0 : sum / double(latencies.size()), "ms", {}});
    table.add({name, "median", s.median, "ms", {}});
    table.add({name, "99th percentile", s.p99, "ms", 21.0});
    table.add({name, "maximum", s.max, "ms", {}});
    table.add({name, "frames never shown (1 s)", double(missed), "", 0.0});
    return true;
}
