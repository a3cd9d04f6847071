// The network DMX outputs' latency beside the USB interface's, their synchronization's timing, and
// the CPU of every network feature at once, on Linux: the program runs in the bridge side's
// network namespace of a test network with two links (tests/netdmx/support), fed over TCP
// through a socket made there; at the node side receivers and a packet capture take each
// datagram with the kernel's stamp of its arrival. Making the namespaces needs root.
#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "benchmarks.h"
#include "bridgeSide.h"
#include "dmxArrivals.h"
#include "dmxPackets.h"
#include "packetCapture.h"
#include "programRun.h"
#include "rttStats.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

double milliseconds(WallClock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The ends of the writes of the USB interface that carried each first level, in their order, from
// benchProgram --usb-times: "usb-write <start ns> <end ns> <size> <first level>" (steady clock).
struct UsbWrite {
    Clock::time_point start;
    Clock::time_point end;
    int level;
};
std::vector<UsbWrite> usbWrites(const std::string& output)
{
    std::vector<UsbWrite> writes;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        long long start = 0, end = 0;
        unsigned size = 0;
        int level = -1;
        if (fields >> kind >> start >> end >> size >> level && kind == "usb-write" && level >= 0)
            writes.push_back({Clock::time_point(Clock::duration(start)), Clock::time_point(Clock::duration(end)), level});
    }
    return writes;
}

struct Acknowledged {
    int level;
    Clock::time_point sentAt;
    Clock::time_point ackedAt;
};

// The USB interface is written at each tick with the newest frame, while the network outputs
// send each frame as it comes and the feed sends the next soon after: a frame that the next
// replaced within this time may never be the newest at a tick, and is left out (the last one too,
// which the changing levels after it replace at once).
constexpr auto NewestForATick = 25ms;

// From each acknowledgement to the end of the write of universe 2 with its level: the second
// write of that level after the frame was sent (universe 1 is written first, in the same tick).
// `replacedSooner`: the frames left out.
LatencySamples usbLatencies(const std::vector<Acknowledged>& acks, const std::vector<UsbWrite>& writes,
                            std::size_t& replacedSooner)
{
    LatencySamples samples;
    for (std::size_t i = 0; i < acks.size(); ++i) {
        const Acknowledged& ack = acks[i];
        if (i + 1 == acks.size() || acks[i + 1].sentAt - ack.ackedAt < NewestForATick) {
            ++replacedSooner;
            continue;
        }
        int seen = 0;
        const auto second = std::find_if(writes.begin(), writes.end(), [&](const UsbWrite& write) {
            return write.level == ack.level && write.end >= ack.sentAt && ++seen == 2;
        });
        if (second == writes.end() || second->end - ack.ackedAt > 1s)
            ++samples.missed;
        else
            samples.ms.push_back(std::chrono::duration<double, std::milli>(second->end - ack.ackedAt).count());
    }
    return samples;
}

// sACN and Art-Net by unicast to the node side and the emulated FT232R, all in one run: the
// latency from a frame's acknowledgement until both universes have arrived (network) or have
// been written (USB); then the packets a second while the levels change at 50 frames a second.
bool latencyBesideUsb(const netdmxTest::TestNetwork& network, const BridgeSide& bridge, bool quick,
                      ResultTable& table, std::string& error)
{
    const std::string& node = network.nodeSide().address;
    DmxReceiver sacn(DmxProtocol::Sacn, {1, 2});
    DmxReceiver artnet(DmxProtocol::Artnet, {0, 1});
    if (!sacn.open(network.nodeSide().ns, error) || !artnet.open(network.nodeSide().ns, error))
        return false;
    RunningProgram program(BENCH_PROGRAM);
    const int samples = quick ? 100 : 1000;
    std::cerr << "network and USB latency over " << samples << " frames, one run\n";
    if (!bridge.start(program, {"--usb-times", "--sacn", "--sacn-unicast", node, "--artnet", "--artnet-unicast", node},
                      true, error))
        return false;

    std::vector<Acknowledged> acks;
    LatencySamples sacnMs, artnetMs, anyMs;
    // The latency from `ackedOnWall` until both universes with `level` arrived at `receiver`.
    const auto arrival = [](DmxReceiver& receiver, int level, WallClock::time_point ackedOnWall,
                            Clock::time_point deadline) -> std::optional<double> {
        const std::optional<WallClock::time_point> arrived = receiver.bothArrived(level, deadline);
        return arrived ? std::optional<double>(milliseconds(*arrived - ackedOnWall)) : std::nullopt;
    };
    const LatencyProbe probe = [&](int level, Clock::time_point sentAt, Clock::time_point ackedAt) {
        acks.push_back({level, sentAt, ackedAt});
        const WallClock::time_point ackedOnWall = OnStampClock(ackedAt);
        const auto deadline = ackedAt + 1s;
        const std::optional<double> viaSacn = arrival(sacn, level, ackedOnWall, deadline);
        const std::optional<double> viaArtnet = arrival(artnet, level, ackedOnWall, deadline);
        for (auto [ms, samples] : {std::pair{viaSacn, &sacnMs}, std::pair{viaArtnet, &artnetMs}}) {
            if (ms)
                samples->ms.push_back(*ms);
            else
                ++samples->missed;
        }
        return viaSacn && viaArtnet ? std::optional<double>(std::max(*viaSacn, *viaArtnet)) : std::nullopt;
    };
    {
        BridgeFeed feed(sender::Protocol::Tcp, bridge.place());
        if (!feed.open(error) || !sampleLatency(feed, samples, 0, 23ms, probe, anyMs, error))
            return false;
    }

    // Levels changing at 50 frames a second: each change goes out, at most 44 a second.
    const double changingSeconds = quick ? 5 : 20;
    sacn.take();
    artnet.take();
    {
        SteadyFeed feed(SteadyFeed::Levels::Changing, bridge.place());
        std::this_thread::sleep_for(std::chrono::duration<double>(changingSeconds));
        if (!feed.stop(error))
            return false;
    }
    const std::vector<DmxArrival> sacnChanging = sacn.take();
    const std::vector<DmxArrival> artnetChanging = artnet.take();
    if (!stopProgram(program, error))
        return false;

    addLatencyRows("with USB: sACN, ack to arrival", sacnMs, 24.0, "frames never arrived (1 s)", table);
    addLatencyRows("with USB: Art-Net, ack to arrival", artnetMs, 24.0, "frames never arrived (1 s)", table);
    std::size_t replacedSooner = 0;
    const LatencySamples usb = usbLatencies(acks, usbWrites(program.process.output()), replacedSooner);
    const sender::RttSummary usbSummary = sender::summarize(usb.ms);
    const std::string usbName = "with USB: USB, ack to write";
    table.add({usbName, "median", usbSummary.median, "ms", {}});
    table.add({usbName, "99th percentile", usbSummary.p99, "ms", {}});
    table.add({usbName, "maximum", usbSummary.max, "ms", {}});
    table.add({usbName, "frames never written (1 s)", double(usb.missed), "", 0.0});
    table.add({usbName, "frames replaced within 25 ms, left out", double(replacedSooner), "", {}});
    // The first half second: the feed connects, and its first frame changes the levels.
    const auto window = [](const std::vector<DmxArrival>& arrivals) {
        return arrivals.empty() ? 0.0
                                : packetsPerUniverseSecond(arrivals, arrivals.front().at + 500ms, arrivals.back().at);
    };
    table.add({"with USB: sACN, levels every tick", "packets/s per universe", window(sacnChanging), "", 44.0, 42.0});
    table.add({"with USB: Art-Net, levels every tick", "packets/s per universe", window(artnetChanging), "", 44.0,
               42.0});
    return true;
}

// The delay of each pass's sync packet after the last data packet of the pass, from the packets
// in the order they arrived, and the passes that lacked one (a universe's data came twice with no
// sync packet between).
class SyncWatch {
public:
    void data(int universe, WallClock::time_point at)
    {
        if (!pending_.insert(universe).second) {
            ++withoutSync_;
            pending_ = {universe};
        }
        lastData_ = at;
    }
    void sync(WallClock::time_point at)
    {
        if (pending_.empty()) {
            ++withoutData_;
            return;
        }
        delaysMs_.push_back(milliseconds(at - lastData_));
        pending_.clear();
    }
    void addRows(const std::string& name, ResultTable& table) const
    {
        const sender::RttSummary delay = sender::summarize(delaysMs_);
        table.add({name, "passes measured", double(delaysMs_.size()), "", {}});
        table.add({name, "median after last data", delay.median, "ms", {}});
        table.add({name, "99th pct after last data", delay.p99, "ms", 1.0});
        table.add({name, "maximum after last data", delay.max, "ms", {}});
        table.add({name, "passes without one", double(withoutSync_), "", 0.0});
        table.add({name, "ones without data before", double(withoutData_), "", 0.0});
    }

private:
    std::set<int> pending_;  // universes since the last sync packet
    WallClock::time_point lastData_;
    std::vector<double> delaysMs_;
    int withoutSync_ = 0;
    int withoutData_ = 0;
};

// sACN with --sacn-sync and Art-Net with --artnet-sync by unicast to the node side, levels
// changing at 50 frames a second, watched by a capture at the node side's link.
bool syncTiming(const netdmxTest::TestNetwork& network, const BridgeSide& bridge, bool quick, ResultTable& table,
                std::string& error)
{
    const std::string& node = network.nodeSide().address;
    netdmxTest::PacketCapture capture;
    if (!capture.start(network.nodeSide().ns, network.nodeSide().interface, error))
        return false;
    RunningProgram program;
    const int seconds = quick ? 10 : 60;
    std::cerr << "sync timing over " << seconds << " s\n";
    if (!bridge.start(program, {"--sacn", "--sacn-unicast", node, "--sacn-sync", "7", "--artnet", "--artnet-unicast",
                                node, "--artnet-sync"},
                      false, error))
        return false;
    SyncWatch sacn, artnet;
    const std::string& from = network.bridgeSide().address;
    {
        SteadyFeed feed(SteadyFeed::Levels::Changing, bridge.place());
        // Read every second: the capture's buffer holds only some seconds of both outputs.
        for (int second = 0; second < seconds; ++second) {
            std::this_thread::sleep_for(1s);
            for (const netdmxTest::Datagram& datagram : capture.take()) {
                if (datagram.source != from)
                    continue;
                if (const auto data = netdmxTest::sacnDataIn(datagram); data && !data->streamTerminated)
                    sacn.data(data->universe, datagram.arrivedAt);
                else if (netdmxTest::sacnSyncIn(datagram))
                    sacn.sync(datagram.arrivedAt);
                else if (const auto dmx = netdmxTest::artDmxIn(datagram))
                    artnet.data(dmx->portAddress, datagram.arrivedAt);
                else if (netdmxTest::isArtnet(datagram, netdmxTest::ArtSyncOp))
                    artnet.sync(datagram.arrivedAt);
            }
        }
        if (!feed.stop(error))
            return false;
    }
    table.add({"sync capture", "datagrams dropped (full buffer)", double(capture.dropped()), "", 0.0});
    sacn.addRows("sACN sync", table);
    artnet.addRows("Art-Net ArtSync", table);
    return stopProgram(program, error);
}

// The CPU of both outputs plain (one interface, multicast and broadcast) against every feature
// on: two interfaces, synchronization, per-channel priorities, and the watch for other sources of
// the universes.
bool featureCost(const netdmxTest::TestNetwork& network, const BridgeSide& bridge, double costSeconds,
                 ResultTable& table, std::string& error)
{
    const std::vector<std::string> plain{"--sacn", "--artnet", "--artnet-broadcast"};
    std::vector<std::string> everything = plain;
    everything.insert(everything.end(), {"--interface", network.bridgeSide(1).address, "--sacn-sync", "7",
                                         "--artnet-sync", "--sacn-channels", "1:1-200,301-310"});
    struct Run {
        const char* label;
        const std::vector<std::string>& arguments;
        double cpu = 0;
    };
    Run runs[] = {{"network plain", plain}, {"network every feature", everything}};
    for (Run& run : runs) {
        RunningProgram program;
        std::cerr << "cost over " << costSeconds << " s: " << run.label << '\n';
        if (!bridge.start(program, run.arguments, false, error))
            return false;
        const std::optional<Cost> cost = measureCost(program.process.pid(), {}, costSeconds, true, error, bridge.place());
        if (!cost)
            return false;
        addCostRows(*cost, std::string(run.label) + ", 50 frames/s", table);
        run.cpu = cost->cpuPercent;
        if (!stopProgram(program, error))
            return false;
    }
    table.add({"cost, every feature against plain", "CPU difference, one core", runs[1].cpu - runs[0].cpu, "pp", {}});
    return true;
}

}  // namespace

bool benchNetworkFeatures(bool quick, double costSeconds, ResultTable& table, std::string& error)
{
    netdmxTest::TestNetwork network;
    if (const TestNetworkMade made = makeTestNetwork(network, "network DMX features", table, error);
        made != TestNetworkMade::Made)
        return made == TestNetworkMade::Skipped;
    if (!network.addSecondLink(error))
        return false;
    const BridgeSide bridge(network);
    if (!latencyBesideUsb(network, bridge, quick, table, error) || !syncTiming(network, bridge, quick, table, error) ||
        !featureCost(network, bridge, costSeconds, table, error))
        return false;
    table.note("network-features rows: the program in a network namespace, its outputs by unicast (latency, sync) or "
               "multicast and broadcast (cost) over a veth to the node side, whose receivers and capture read the "
               "kernel's arrival stamps; \"with USB\": sACN, Art-Net and the emulated FT232R in one run, the USB "
               "figure to the end of universe 2's write (benchProgram --usb-times); sync: from the arrival of a "
               "pass's last data packet to its sync packet; \"network plain\": sACN by multicast and Art-Net by "
               "broadcast on one interface; \"network every feature\": the same on two interfaces with "
               "--sacn-sync, --artnet-sync and --sacn-channels, beside the watch for other sources");
    return true;
}
