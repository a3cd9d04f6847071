#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "bridgeFeed.h"
#include "rttStats.h"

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
                     std::string& error)
{
    std::atomic<std::uint32_t> count{0};
    std::atomic<bool> stop{false};
    std::string tcpError, udpError;
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::thread tcp(feed, sender::Protocol::Tcp, start, std::ref(count), std::cref(stop), std::ref(tcpError));
    std::thread udp(feed, sender::Protocol::Udp, start + FramePeriod / 2, std::ref(count), std::cref(stop),
                    std::ref(udpError));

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
    stop = true;
    tcp.join();
    udp.join();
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
    const std::string name = "tick period (" + std::to_string(int(seconds)) + " s)";
    table.add({name, "periods measured", double(deviations.size()), "", {}});
    table.add({name, "median |period - 20 ms|", s.median, "ms", {}});
    table.add({name, "99th pct |period - 20 ms|", s.p99, "ms", 1.0});
    table.add({name, "maximum |period - 20 ms|", s.max, "ms", {}});
    if (spanning > 0)
        table.note(std::to_string(spanning) + " tick gaps spanned several periods (no new frame in a "
                                              "tick) and were divided by their number of periods");
    return true;
}
