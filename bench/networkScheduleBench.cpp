// The network outputs' send schedule measured from outside, beside olad: the program's sACN and
// Art-Net outputs (netdmx::NetworkOutput, run here in the bridge side's namespace of a test
// network) are handed each frame the moment it is made, as the composition root hands them each
// valid frame as it is stored, and then the program itself runs there, fed over TCP as a show
// player feeds it; olad, in the same namespace, is fed the same changes at the same moments by
// its own client (ola_streaming_client). A capture at the node side takes each
// datagram's arrival from the kernel. From the hand-over (or the line written to olad's client)
// (or the program's acknowledgement) to the first packet with the new level, at several spacings;
// the packets that go while levels change beyond the rate; the 0xDD packets a second; one universe
// on two cards as a receiver on both networks sees it; and the CPU of the output's thread and of
// the program beside olad's and a bare 20 ms timer's.
// Linux, root (network namespaces).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>

#include "benchmarks.h"
#include "bridgeSide.h"
#include "dmxArrivals.h"
#include "inNamespace.h"
#include "netdmx/artnetProtocol.h"
#include "netdmx/networkOutput.h"
#include "netdmx/sacnProtocol.h"
#include "olad.h"
#include "packetCapture.h"
#include "processUsage.h"
#include "programRun.h"
#include "rttStats.h"
#include "sleepLoop.h"
#include "strictDecoder.h"
#include "testNetwork.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;
using netdmxTest::Datagram;
namespace strict = netdmxTest::strict;

class Quiet : public Reporter {
public:
    void say(const std::string&, ReportTo) override {}
};

// The output's first universe as the capture sees it: its number and channel 1's level.
struct Seen {
    bool ours = false;
    int level = -1;
    bool priorities = false;  // sACN's 0xDD
};
Seen seenIn(const Datagram& d, bool sacn, std::uint16_t universe)
{
    const strict::Decoded decoded = strict::Decode(d.destinationPort, d.payload);
    if (sacn) {
        const auto* data = std::get_if<strict::E131Data>(&decoded.packet);
        if (!data || data->universe != universe || data->streamTerminated || data->slots.empty())
            return {};
        return {true, data->slots[0], data->startCode == 0xDD};
    }
    const auto* dmx = std::get_if<strict::ArtDmx>(&decoded.packet);
    if (!dmx || dmx->portAddress != universe || dmx->data.empty())
        return {};
    return {true, dmx->data[0], false};
}

// olad's client, one for each of olad's two universes, fed the bridge's frames: all 512 channels
// of both universes at one level, a line each.
class OladFeed {
public:
    OladFeed(const std::string& ns, int firstUniverse)
    {
        for (std::size_t u = 0; u < pipes_.size(); ++u) {
            const std::string command = "ip netns exec " + ns + " ola_streaming_client -u " +
                                        std::to_string(firstUniverse + static_cast<int>(u));
            pipes_[u] = popen(command.c_str(), "w");
        }
    }
    ~OladFeed()
    {
        for (FILE* pipe : pipes_)
            if (pipe)
                pclose(pipe);
    }
    OladFeed(const OladFeed&) = delete;
    OladFeed& operator=(const OladFeed&) = delete;
    bool open() const { return pipes_[0] && pipes_[1]; }
    void send(int level)
    {
        std::string line = std::to_string(level);
        for (int channel = 1; channel < 512; ++channel)
            line += "," + std::to_string(level);
        line += "\n";
        for (FILE* pipe : pipes_) {
            std::fputs(line.c_str(), pipe);
            std::fflush(pipe);
        }
    }

private:
    std::array<FILE*, 2> pipes_{};
};

// The olad process running in namespace `ns`: 0 when none does.
int oladIn(const std::string& ns)
{
    struct stat wanted{};
    if (stat(("/run/netns/" + ns).c_str(), &wanted) != 0)
        return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        struct stat net{};
        if (std::getline(comm, command) && command == "olad" && stat((entry.path() / "ns/net").c_str(), &net) == 0 &&
            net.st_ino == wanted.st_ino)
            return std::stoi(name);
    }
    return 0;
}

// The thread of the bench's own output, by the name it gives itself.
int outputThread()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == netdmx::NetworkOutput::ThreadName)
            return std::stoi(entry.path().filename().string());
    }
    return 0;
}

std::array<std::uint8_t, 1024> frameOf(int level)
{
    std::array<std::uint8_t, 1024> channels{};
    channels.fill(static_cast<std::uint8_t>(level));
    return channels;
}

struct Protocol {
    const char* name;
    bool sacn;
    std::array<std::uint16_t, 2> ours;  // universes or Port-Addresses
    std::uint16_t olads;                // olad's first universe or Port-Address
};
constexpr Protocol Protocols[] = {
    {"sACN", true, {1, 2}, 3},
    {"Art-Net", false, {0, 1}, 0x351},
};

struct Spacing {
    const char* name;
    Clock::duration from;
    Clock::duration to;
    int frames;  // of a full run
    double goalP99Ms;
};
constexpr Spacing Spacings[] = {
    {"changes 40-60 ms apart", 40ms, 60ms, 400, 3.0},
    {"changes 150 ms apart", 150ms, 150ms, 120, 3.0},
    {"changes 300 ms apart", 300ms, 300ms, 60, 3.0},
    {"50 changes a second", 20ms, 20ms, 1000, 23.0},
};

std::unique_ptr<netdmx::NetworkOutput> startOutput(const netdmxTest::TestNetwork& network, const Protocol& protocol,
                                                   std::vector<std::string> cards, bool unicast,
                                                   std::optional<netdmx::ChannelSet> claimed,
                                                   netdmx::NetworkCommon& common, Reporter& reporter,
                                                   std::string& error)
{
    std::unique_ptr<netdmx::NetworkOutput> output;
    const bool several = cards.size() > 1;
    std::unique_ptr<netdmx::ProtocolOutput> sends;
    if (protocol.sacn) {
        netdmx::SacnSettings settings;
        if (unicast)
            settings.unicast = {*netdmx::ParseIpv4(network.nodeSide().address)};
        settings.claimed[0] = claimed;
        sends = std::make_unique<netdmx::SacnProtocol>(
            settings, netdmx::SacnSource{{0x5C, 0x4E, 0xD0, 0x1E}, "Schedule bench"}, several, reporter);
    } else {
        netdmx::ArtnetSettings settings;
        settings.unicast = {*netdmx::ParseIpv4(network.nodeSide().address)};
        sends = std::make_unique<netdmx::ArtnetProtocol>(settings, 0, several, reporter);
    }
    // Made in the namespace: the output's thread, and so its sockets, are there.
    const bool made = netdmxTest::inNamespace(
        network.bridgeSide().ns,
        [&] {
            output = std::make_unique<netdmx::NetworkOutput>(std::move(sends),
                                                             netdmx::NetworkOutput::Cards{std::move(cards), {}},
                                                             common, reporter);
        },
        error);
    return made ? std::move(output) : nullptr;
}

// Latency from each hand-over to the first packet with its level, of the bridge and of olad.
struct Handed {
    int level;
    WallClock::time_point at;
};
struct LatencyOf {
    std::vector<double> ms;
    int missed = 0;
};
LatencyOf latencies(const std::vector<Handed>& handed, const std::vector<Datagram>& datagrams, bool sacn,
                    std::uint16_t universe, const std::string& from)
{
    LatencyOf result;
    std::size_t at = 0;
    for (std::size_t i = 0; i < handed.size(); ++i) {
        const auto until = i + 1 < handed.size() ? handed[i + 1].at : WallClock::time_point::max();
        std::optional<WallClock::time_point> first;
        for (std::size_t j = at; j < datagrams.size() && !first; ++j) {
            const Datagram& d = datagrams[j];
            if (d.arrivedAt < handed[i].at || d.source != from)
                continue;
            const Seen seen = seenIn(d, sacn, universe);
            if (seen.ours && !seen.priorities && seen.level == handed[i].level)
                first = d.arrivedAt;
            if (d.arrivedAt >= until)
                break;
        }
        if (first)
            result.ms.push_back(std::chrono::duration<double, std::milli>(*first - handed[i].at).count());
        else
            ++result.missed;
    }
    return result;
}

void addLatency(ResultTable& table, const std::string& name, const LatencyOf& latency, std::optional<double> goal)
{
    const sender::RttSummary s = sender::summarize(latency.ms);
    table.add({name, "median", s.median, "ms", {}});
    table.add({name, "99th percentile", s.p99, "ms", goal});
    table.add({name, "maximum", s.max, "ms", {}});
    table.add({name, "changes never sent alone (newer ones went instead)", double(latency.missed), "", {}});
}

// What the bridge under test is handed: a frame, and the moment its latency counts from (the
// hand-over, or the acknowledgement of the program); nothing, with `error`, when that failed.
using HandTo = std::function<std::optional<Clock::time_point>(const std::array<std::uint8_t, 1024>& frame,
                                                               std::string& error)>;

// Frames at each spacing, to the bridge by `hand` and the same levels at the same moments to
// olad by `feed`: the latency of both from the capture at the node side, and at 50 a second the
// packets that went with older levels than the newest and the most of a universe in a second.
bool latencyRows(const std::string& name, const Protocol& protocol, const HandTo& hand, OladFeed& feed,
                 const netdmxTest::TestNetwork& network, netdmxTest::PacketCapture& atNode, bool quick, int& level,
                 ResultTable& table, std::string& error)
{
    std::mt19937 random(7);
    for (const Spacing& spacing : Spacings) {
        const int frames = quick ? spacing.frames / 5 : spacing.frames;
        std::vector<Handed> bridgeHanded, oladHanded;
        atNode.take();
        auto next = Clock::now() + 200ms;
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(next);
            level = level % 250 + 1;
            const std::optional<Clock::time_point> handedAt = hand(frameOf(level), error);
            if (!handedAt)
                return false;
            bridgeHanded.push_back({level, OnStampClock(*handedAt)});
            const auto fedAt = Clock::now();
            feed.send(level);
            oladHanded.push_back({level, OnStampClock(fedAt)});
            const auto span = std::chrono::duration_cast<std::chrono::microseconds>(spacing.to - spacing.from).count();
            next += spacing.from + std::chrono::microseconds(span > 0 ? random() % span : 0);
        }
        std::this_thread::sleep_for(500ms);
        const std::vector<Datagram> datagrams = atNode.take();
        addLatency(table, name + " to first packet, " + spacing.name,
                   latencies(bridgeHanded, datagrams, protocol.sacn, protocol.ours[0], network.bridgeSide().address),
                   spacing.goalP99Ms);
        addLatency(table, name + ": olad beside it, " + spacing.name,
                   latencies(oladHanded, datagrams, protocol.sacn, protocol.olads, network.bridgeSide().address), {});
        if (spacing.from == 20ms) {
            // Every packet carries the newest levels handed over before it left (within a
            // millisecond of the capture's own delay), and no more than 44 go in any second.
            int stale = 0;
            std::vector<WallClock::time_point> sent;
            for (const Datagram& d : datagrams) {
                const Seen seen = seenIn(d, protocol.sacn, protocol.ours[0]);
                if (!seen.ours || seen.priorities || d.source != network.bridgeSide().address)
                    continue;
                sent.push_back(d.arrivedAt);
                const auto newest = std::find_if(bridgeHanded.rbegin(), bridgeHanded.rend(),
                                                 [&](const Handed& h) { return h.at + 1ms < d.arrivedAt; });
                const auto sentOne = std::find_if(bridgeHanded.rbegin(), bridgeHanded.rend(),
                                                  [&](const Handed& h) { return h.level == seen.level; });
                stale += newest != bridgeHanded.rend() && sentOne != bridgeHanded.rend() && sentOne > newest;
            }
            int most = 0;
            for (std::size_t i = 0, j = 0; i < sent.size(); ++i) {
                while (sent[i] - sent[j] >= 1s)
                    ++j;
                most = std::max(most, int(i - j + 1));
            }
            table.add({name + ", 50 changes a second", "packets older than the newest levels", double(stale), "", 0.0});
            table.add({name + ", 50 changes a second", "most packets of a universe in one second", double(most), "",
                       44.0});
        }
    }
    return true;
}

// A bare 20 ms timer beside the bridge, started: what stops it and gives its share of a core.
using BareTimer = std::function<std::function<double()>()>;

// Shares of a core, in %, over one run of 50 frames a second.
struct CpuShares {
    double bridge = 0;  // what `cpuSeconds` reads: the output's thread, or the program
    double olad = 0;
    double bare = 0;
};
// 50 frames a second handed over by `hand` for `costSeconds`, with steady or `changing` levels,
// and the same levels to olad by `feed` (none: olad is fed nothing); the bare timer meanwhile.
std::optional<CpuShares> cpuOver(bool changing, const HandTo& hand, const std::function<double()>& cpuSeconds,
                                 const BareTimer& bareTimer, OladFeed* feed, int oladPid, double costSeconds,
                                 std::string& error)
{
    const std::function<double()> bare = bareTimer();
    const double before = cpuSeconds();
    const double oladBefore = readProcessUsage(oladPid).cpuSeconds;
    const auto from = Clock::now();
    auto next = from;
    for (int i = 0; Clock::now() - from < std::chrono::duration<double>(costSeconds); ++i) {
        std::this_thread::sleep_until(next += 20ms);
        const int shown = changing ? i % 250 + 1 : 77;
        if (!hand(frameOf(shown), error))
            return std::nullopt;
        if (feed && (changing || i == 0))
            feed->send(shown);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    return CpuShares{(cpuSeconds() - before) / seconds * 100,
                     (readProcessUsage(oladPid).cpuSeconds - oladBefore) / seconds * 100, bare()};
}

const char* cpuRow(bool changing) { return changing ? " CPU, 50 changes a second" : " CPU, steady levels"; }

bool benchProtocol(const Protocol& protocol, netdmxTest::TestNetwork& network, netdmxTest::PacketCapture& atNode,
                   bool quick, double costSeconds, ResultTable& table, std::string& error)
{
    using netdmxTest::Olad;
    const std::string name = protocol.name;
    // olad: a sender in the bridge side's namespace; for Art-Net a node at the node side that it
    // finds and sends to.
    Olad olad(network, network.bridgeSide(),
              {protocol.sacn ? netdmxTest::Protocol::Sacn : netdmxTest::Protocol::Artnet, netdmxTest::Role::Sender,
               {protocol.olads, static_cast<std::uint16_t>(protocol.olads + 1)}});
    std::optional<Olad> node;
    if (!protocol.sacn) {
        node.emplace(network, network.nodeSide(),
                     netdmxTest::OladSettings{netdmxTest::Protocol::Artnet, netdmxTest::Role::Receiver,
                                              {protocol.olads, static_cast<std::uint16_t>(protocol.olads + 1)}});
        if (!node->start(error))
            return false;
    }
    if (!olad.start(error))
        return false;
    OladFeed feed(network.bridgeSide().ns, protocol.olads);
    if (!feed.open()) {
        error = "ola_streaming_client cannot be started";
        return false;
    }
    const int oladPid = oladIn(network.bridgeSide().ns);
    int level = 1;

    // The output in this process, handed each frame the moment it is made.
    {
        Quiet quiet;
        netdmx::NetworkCommon common(std::nullopt, quiet);
        auto output =
            startOutput(network, protocol, {network.bridgeSide().address}, true, std::nullopt, common, quiet, error);
        if (!output)
            return false;
        std::cerr << name << ": the schedule beside olad\n";
        std::this_thread::sleep_for(2s);  // olad's node found, its client connected
        const HandTo handOver = [&](const std::array<std::uint8_t, 1024>& frame, std::string&) {
            const auto at = Clock::now();
            output->handOver(frame.data(), at);
            return std::optional<Clock::time_point>(at);
        };
        if (!latencyRows(name + " hand-over", protocol, handOver, feed, network, atNode, quick, level, table, error))
            return false;
        // The output's thread beside olad's and a bare 20 ms timer thread: at most both together.
        const int tid = outputThread();
        const BareTimer bareThread = [] {
            auto loop = std::make_shared<SleepLoop>(Clock::now(), 20ms);
            return std::function<double()>([loop] {
                loop->stop();
                return loop->cpuPercent();
            });
        };
        for (const bool changing : {false, true}) {
            const std::optional<CpuShares> cpu = cpuOver(changing, handOver, [&] { return threadCpuSeconds(getpid(), tid); },
                                                         bareThread, &feed, oladPid, costSeconds, error);
            if (!cpu)
                return false;
            const std::string row = name + " output thread" + cpuRow(changing);
            table.add({row, "olad, one core", cpu->olad, "%", {}});
            table.add({row, "bare 20 ms timer's thread, one core", cpu->bare, "%", {}});
            table.add({row, "the output's thread, one core", cpu->bridge, "%", cpu->olad + cpu->bare});
        }
        output->stop();
    }

    // The program, fed over TCP in the bridge side's namespace as a show player feeds it, from
    // the acknowledgement of each frame; its CPU first without network outputs (the tick and the
    // receiver that it runs anyway), then with the output, beside olad's and a bare window's with
    // a 20 ms timer.
    const BridgeSide bridge(network);
    runner::BridgeProcess bareWindow(BENCH_PROGRAM);
    if (!bareWindow.start(error, {"--bare-tick"}))
        return false;
    const BareTimer bareTick = [&] {
        const double before = readProcessUsage(bareWindow.pid()).cpuSeconds;
        const auto from = Clock::now();
        return std::function<double()>([&bareWindow, before, from] {
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            return (readProcessUsage(bareWindow.pid()).cpuSeconds - before) / seconds * 100;
        });
    };
    // Runs the program with `outputs`, fed over TCP, and `measure` on it.
    const auto withProgram = [&](const std::vector<std::string>& outputs,
                                 const std::function<bool(const HandTo&, int pid)>& measure) {
        RunningProgram program;
        if (!bridge.start(program, outputs, false, error))
            return false;
        BridgeFeed tcp(sender::Protocol::Tcp, bridge.place());
        if (!tcp.open(error))
            return false;
        std::this_thread::sleep_for(2s);  // the program's output found its interface
        const HandTo acknowledged = [&](const std::array<std::uint8_t, 1024>& frame, std::string& failed) {
            if (!tcp.send(frame, failed))
                return std::optional<Clock::time_point>();
            return std::optional<Clock::time_point>(Clock::now());
        };
        const int pid = program.process.pid();
        return measure(acknowledged, pid) && stopProgram(program, error);
    };
    std::cerr << name << ": the program without network outputs, then with " << name << ", beside olad\n";
    std::array<CpuShares, 2> without{};
    const bool measured = withProgram({}, [&](const HandTo& hand, int pid) {
        for (const bool changing : {false, true}) {
            const auto cpu = cpuOver(changing, hand, [&] { return readProcessUsage(pid).cpuSeconds; }, bareTick, nullptr,
                                     oladPid, costSeconds, error);
            if (!cpu)
                return false;
            without[changing] = *cpu;
        }
        return true;
    });
    const std::vector<std::string> outputs{protocol.sacn ? "--sacn" : "--artnet",
                                           protocol.sacn ? "--sacn-unicast" : "--artnet-unicast",
                                           network.nodeSide().address};
    const bool ran = measured && withProgram(outputs, [&](const HandTo& hand, int pid) {
        if (!latencyRows(name + " program, ack", protocol, hand, feed, network, atNode, quick, level, table, error))
            return false;
        // The network output adds at most what olad spends on the same.
        for (const bool changing : {false, true}) {
            const auto cpu = cpuOver(changing, hand, [&] { return readProcessUsage(pid).cpuSeconds; }, bareTick, &feed,
                                     oladPid, costSeconds, error);
            if (!cpu)
                return false;
            const std::string row = name + " program" + cpuRow(changing);
            table.add({row, "olad, one core", cpu->olad, "%", {}});
            table.add({row, "bare window's 20 ms timer, one core", cpu->bare, "%", {}});
            table.add({row, "the program without network outputs, one core", without[changing].bridge, "%", {}});
            table.add({row, "the program, one core", cpu->bridge, "%", cpu->olad + without[changing].bridge});
        }
        return true;
    });
    bareWindow.stop(15s);
    return ran;
}

}  // namespace

bool benchNetworkSchedule(bool quick, double costSeconds, ResultTable& table, std::string& error)
{
    netdmxTest::TestNetwork network;
    if (const TestNetworkMade made = makeTestNetwork(network, "network DMX schedule", table, error);
        made != TestNetworkMade::Made)
        return made == TestNetworkMade::Skipped;
    if (!network.addSecondLink(error))
        return false;
    netdmxTest::PacketCapture atNode, atSecondNode;
    if (!atNode.start(network.nodeSide().ns, network.nodeSide().interface, error) ||
        !atSecondNode.start(network.nodeSide(1).ns, network.nodeSide(1).interface, error))
        return false;
    for (const Protocol& protocol : Protocols)
        if (!benchProtocol(protocol, network, atNode, quick, costSeconds, table, error))
            return false;

    Quiet quiet;
    netdmx::NetworkCommon common(std::nullopt, quiet);
    // sACN's per-channel priorities (--sacn-channels 1:1-200 on universe 1), by multicast.
    {
        std::cerr << "sACN: 0xDD packets a second\n";
        auto output = startOutput(network, Protocols[0], {network.bridgeSide().address}, false,
                                  netdmx::ParseChannelRanges("1-200"), common, quiet, error);
        if (!output)
            return false;
        const double seconds = quick ? 5 : 20;
        for (const bool changing : {false, true}) {
            const auto from = Clock::now();
            auto next = from;
            for (int i = 0; Clock::now() - from < std::chrono::duration<double>(seconds); ++i) {
                std::this_thread::sleep_until(next += 20ms);
                const auto frame = frameOf(changing ? i % 250 + 1 : 40);
                output->handOver(frame.data());
                if (i == 50)
                    atNode.take();  // past the start's repeats
            }
            int priorities = 0;
            for (const Datagram& d : atNode.take())
                priorities += seenIn(d, true, 1).priorities;
            table.add({std::string("sACN 0xDD, ") + (changing ? "50 changes a second" : "steady levels"),
                       "packets a second of universe 1", priorities / (seconds - 1.0), "",
                       changing ? 44.0 : 1.25});
        }
        output->stop();
    }
    // One universe on two cards, by multicast, as a receiver on both networks sees it.
    {
        const double seconds = quick ? 10 : 60;
        std::cerr << "sACN on two cards: " << seconds << " s of 30 changes a second and steady levels\n";
        auto output = startOutput(network, Protocols[0], {network.bridgeSide(0).address, network.bridgeSide(1).address},
                                  false, std::nullopt, common, quiet, error);
        if (!output)
            return false;
        atNode.take();
        atSecondNode.take();
        const auto from = Clock::now();
        auto next = from;
        for (int i = 0; Clock::now() - from < std::chrono::duration<double>(seconds); ++i) {
            std::this_thread::sleep_until(next += 33ms);
            // Half of each 10 s changing, half steady: repeats and keep-alives too.
            const bool changing = (i / 150) % 2 == 0;
            const auto frame = frameOf(changing ? i % 250 + 1 : 9);
            output->handOver(frame.data());
        }
        output->stop();
        std::vector<Datagram> both = atNode.take();
        const std::vector<Datagram> second = atSecondNode.take();
        both.insert(both.end(), second.begin(), second.end());
        std::stable_sort(both.begin(), both.end(), [](const Datagram& a, const Datagram& b) { return a.arrivedAt < b.arrivedAt; });
        strict::SequenceRule rule;
        for (const Datagram& d : both) {
            const strict::Decoded decoded = strict::Decode(d.destinationPort, d.payload);
            if (const auto* data = std::get_if<strict::E131Data>(&decoded.packet))
                rule.data(*data, d.payload);
        }
        const std::string row = "sACN on two cards, a receiver on both";
        table.add({row, "packets taken", double(rule.taken()), "", {}});
        table.add({row, "copies from the other network", double(rule.copies()), "", {}});
        table.add({row, "sequence gaps", double(rule.gaps()), "", 0.0});
        table.add({row, "packets out of order (repeats)", double(rule.repeats()), "", 0.0});
        table.add({row, "datagrams the captures dropped", double(atNode.dropped() + atSecondNode.dropped()), "", 0.0});
    }
    table.note("network DMX schedule rows: the program's outputs (netdmx::NetworkOutput) run in the bench's own "
               "process, in the bridge side's namespace, and are handed each frame the moment it is made (\"hand-over\"); "
               "then the program itself runs there, fed over TCP as a show player feeds it (\"program, ack\": from the "
               "acknowledgement of each frame); both by unicast to the node side; olad, fed the same levels at the same "
               "moments by ola_streaming_client, in the same namespace; latency to the kernel's stamp of the first "
               "packet with that level at the node side (\"changes never sent alone\": superseded by a newer one "
               "before the rate let it go); CPU of the output's thread against olad's and a bare 20 ms timer thread's "
               "over the same time, and of the program against olad's over the same time and the same program's "
               "without network outputs fed the same just before (the tick and the receiver it runs anyway), a bare "
               "window's with a 20 ms timer (benchProgram --bare-tick) beside both");
    return true;
}
