// A main and a backup show player: the program run with --main 127.0.0.1 and --backup at another
// address of this PC's (whose connections to that address come from it), both sending 50 frames a
// second. Each round the main falls silent: the gap from its last frame to the first backup frame
// that the preview's region shows (goal: the failover time and one tick, 21 ms); then the main
// sends again: from its frame to the region showing it (goal: one tick).
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "benchmarks.h"
#include "programRun.h"
#include "netdmx/ipv4.h"
#include "platform/sys/networkInterfaces.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int FailoverMs = 1000;
constexpr std::uint8_t BackupLevel = 250;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits for region 1 to show `level`, polled every 50 us; when it did, at most `limit` after now.
std::optional<Clock::time_point> shown(runner::RegionWatch& watch, int level, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (watch.level(1, 1) != level) {
        if (Clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(50us);
    }
    return Clock::now();
}

// An address of this PC beside loopback's, of an interface that is up.
std::string otherAddress()
{
    for (const sys::Ipv4Interface& interface : sys::ipv4Interfaces())
        if (interface.up && !interface.loopback && interface.address != 0)
            return netdmx::Ipv4Text(interface.address);
    return {};
}

}  // namespace

bool benchFailover(bool quick, ResultTable& table, std::string& error)
{
    const std::string name = "failover (" + std::to_string(FailoverMs) + " ms)";
    const std::string backupAddress = otherAddress();
    if (backupAddress.empty()) {
        table.skipped(name, "this PC has no address but loopback's for the backup show player");
        return true;
    }
    RunningProgram program;
    if (!startProgram(program, error,
                      {"--main", "127.0.0.1", "--backup", backupAddress, "--failover", std::to_string(FailoverMs)}))
        return false;
    BridgeFeed main(sender::Protocol::Tcp);
    BridgeFeed backup(sender::Protocol::Tcp, {}, backupAddress);
    if (!main.open(error) || !backup.open(error))
        return false;

    // The backup sends all along, on a thread of its own.
    std::atomic<bool> stop{false};
    std::string backupError;
    std::thread backupThread([&] {
        const std::vector<std::uint8_t> channels(1024, BackupLevel);
        for (auto next = Clock::now(); !stop; next += 20ms) {
            std::this_thread::sleep_until(next);
            if (!backup.send(channels, backupError))
                return;
        }
    });

    const int rounds = quick ? 10 : 50;
    std::mt19937 random(33);
    std::uniform_int_distribution<long long> pauseUs(0, 20000);
    std::vector<double> gaps;
    std::vector<double> backs;
    int missed = 0;
    for (int round = 0; round < rounds && backupError.empty(); ++round) {
        // The main back with a level of this round: from its frame to the region showing it.
        const auto level = static_cast<std::uint8_t>(10 + round);
        const std::vector<std::uint8_t> channels(1024, level);
        Clock::time_point lastSent = Clock::now();
        if (!main.send(channels, error))
            break;
        if (const auto at = shown(program.watch, level, 1s))
            backs.push_back(msBetween(lastSent, *at));
        else
            ++missed;
        // The main sends for a while, then its last frame at a random phase of the tick.
        for (auto next = Clock::now() + 20ms; next < lastSent + 300ms; next += 20ms) {
            std::this_thread::sleep_until(next);
            if (!main.send(channels, error))
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        lastSent = Clock::now();
        if (!main.send(channels, error))
            break;
        if (const auto at = shown(program.watch, BackupLevel, std::chrono::milliseconds(FailoverMs) + 1s))
            gaps.push_back(msBetween(lastSent, *at));
        else
            ++missed;
    }
    stop = true;
    backupThread.join();
    if (!backupError.empty())
        error = "the backup: " + backupError;
    if (!error.empty() || !stopProgram(program, error))
        return false;

    table.add({name + ", last main frame to the backup's shown", "median", Percentile(gaps, 50), "ms", {}});
    table.add({name + ", last main frame to the backup's shown", "99th percentile", Percentile(gaps, 99), "ms",
               FailoverMs + 21.0});
    table.add({name + ", last main frame to the backup's shown", "maximum", Percentile(gaps, 100), "ms", {}});
    table.add({name + ", the main's frame again to it shown", "99th percentile", Percentile(backs, 99), "ms", 21.0});
    table.add({name, "switches not shown within a second", double(missed), "", 0.0});
    return true;
}
