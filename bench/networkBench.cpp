// The network DMX outputs measured end to end on Linux: the program runs in the bridge side's
// network namespace of a test network (tests/netdmx/support), fed over TCP through a socket made
// in that namespace, and a receiver in the node side's namespace, at the other end of the veth,
// reads the sACN or Art-Net data packets with the kernel's stamp of their arrival. Nothing goes
// out on the machine's real interfaces. Making the namespaces needs root.
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "benchmarks.h"
#include "bridgeSide.h"
#include "dmxArrivals.h"
#include "inNamespace.h"
#include "processUsage.h"
#include "programRun.h"
#include "rttStats.h"
#include "sleepLoop.h"
#include "testNetwork.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;
// The program's pace while levels change: a packet a universe every 1/44 s, DMX512's fastest.
constexpr std::chrono::nanoseconds Pace{22'727'273};
constexpr double PaceMs = 1000.0 / 44;
// A frame goes to the outputs as it is stored and out at once, unless its universe's last packet
// left less than 1/44 s before: then it waits for the rest of that. The frames here come up to
// 23 ms after the last arrival, so the one before is that last packet (the repeats come two paces
// after it): 1/44 s at the most.
constexpr double LatencyGoalMs = 24.0;
// Of a change that comes after the repeats of the one before: nothing to wait for.
constexpr double IsolatedLatencyGoalMs = 3.0;
constexpr auto RepeatsOver = std::chrono::milliseconds(150);  // three of them, two paces apart

// One output as the benchmark switches it on, sending by unicast to the node side.
struct OutputUnderTest {
    const char* name;
    DmxProtocol protocol;
    std::array<std::uint16_t, 2> numbers;  // the program's default universes or Port-Addresses
    const char* on;
    const char* unicast;
    std::size_t packetSize;  // of a data packet of one universe
};
constexpr OutputUnderTest Outputs[] = {
    {"sACN", DmxProtocol::Sacn, {1, 2}, "--sacn", "--sacn-unicast", 638},
    {"Art-Net", DmxProtocol::Artnet, {0, 1}, "--artnet", "--artnet-unicast", 530},
};

std::vector<std::string> outputArguments(const OutputUnderTest& output, const netdmxTest::TestNetwork& network)
{
    return {output.on, output.unicast, network.nodeSide().address};
}

// The thread of the program's network outputs, by the name it gives itself; 0 when none has it.
int outputThread(int pid)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "network DMX")
            return std::stoi(entry.path().filename().string());
    }
    return 0;
}

// A socket in the bridge side's namespace that sends what one wake of `output` sends while levels
// change: a datagram of a data packet's size for each universe, to the node side's receiver,
// which drops them (they are not data packets).
class PassLikeSender {
public:
    PassLikeSender(const OutputUnderTest& output, const netdmxTest::TestNetwork& network)
        : datagram_(output.packetSize, 0)
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(DmxPort(output.protocol));
        inet_pton(AF_INET, network.nodeSide().address.c_str(), &to_.sin_addr);
    }
    ~PassLikeSender()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    PassLikeSender(const PassLikeSender&) = delete;
    PassLikeSender& operator=(const PassLikeSender&) = delete;

    bool open(const std::string& ns, std::string& error)
    {
        fd_ = netdmxTest::socketInNamespace(ns, AF_INET, SOCK_DGRAM, 0, error);
        return fd_ >= 0;
    }
    void pass() const
    {
        for (int universe = 0; universe < 2; ++universe)
            sendto(fd_, datagram_.data(), datagram_.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

private:
    std::vector<std::uint8_t> datagram_;
    sockaddr_in to_{};
    int fd_ = -1;
};

// From the acknowledgement of a frame until both universes with its level have arrived.
LatencyProbe arrivalAfterAck(DmxReceiver& receiver)
{
    return [&receiver](int level, Clock::time_point, Clock::time_point ackedAt) -> std::optional<double> {
        const WallClock::time_point ackedOnWall = OnStampClock(ackedAt);
        const std::optional<WallClock::time_point> arrived = receiver.bothArrived(level, ackedAt + 1s);
        if (!arrived)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*arrived - ackedOnWall).count();
    };
}

// The same, and then a wait until the repeats of that frame are over: the next frame is an
// isolated change.
LatencyProbe afterItsRepeats(LatencyProbe probe)
{
    return [probe](int level, Clock::time_point sentAt, Clock::time_point ackedAt) {
        const std::optional<double> latency = probe(level, sentAt, ackedAt);
        std::this_thread::sleep_for(RepeatsOver);
        return latency;
    };
}

// |period - 22.7 ms| of the packets, from the arrivals of universe 1 within [from, to].
std::vector<double> passDeviations(const std::vector<DmxArrival>& arrivals, WallClock::time_point from,
                                   WallClock::time_point to)
{
    std::vector<double> deviations;
    std::optional<WallClock::time_point> previous;
    for (const DmxArrival& arrival : arrivals) {
        if (arrival.data.universe != 0 || arrival.at < from || arrival.at > to)
            continue;
        if (previous)
            deviations.push_back(std::abs(std::chrono::duration<double, std::milli>(arrival.at - *previous).count() - PaceMs));
        previous = arrival.at;
    }
    return deviations;
}

struct NetworkTimes {
    int latencySamples;
    double costSeconds;    // the run length of every CPU figure, as the cost rows'
    double steadySeconds;  // of the packet rate while levels do not change
};

// One output on: its latency, its packets while levels change (and their period, and the CPU
// meanwhile), and its packets while they do not.
bool benchOutput(const OutputUnderTest& output, const netdmxTest::TestNetwork& network, const BridgeSide& bridge,
                 const NetworkTimes& times, double cpuOff, ResultTable& table, std::string& error)
{
    const std::string name = output.name;
    DmxReceiver receiver(output.protocol, output.numbers);
    if (!receiver.open(network.nodeSide().ns, error))
        return false;
    RunningProgram program;
    std::cerr << name << ": latency over " << times.latencySamples << " frames, then " << times.costSeconds
              << " s of changing and " << times.steadySeconds << " s of steady levels\n";
    if (!bridge.start(program, outputArguments(output, network), false, error))
        return false;

    {
        BridgeFeed feed(sender::Protocol::Tcp, bridge.place());
        LatencySamples latencies;
        if (!feed.open(error) ||
            !sampleLatency(feed, times.latencySamples, 0, std::chrono::milliseconds(23), arrivalAfterAck(receiver),
                           latencies, error))
            return false;
        addLatencyRows(name + " latency, ack to arrival", latencies, LatencyGoalMs, "frames never arrived (1 s)", table);
        LatencySamples isolated;
        std::this_thread::sleep_for(RepeatsOver);
        if (!sampleLatency(feed, times.latencySamples / 4, 0, std::chrono::milliseconds(23),
                           afterItsRepeats(arrivalAfterAck(receiver)), isolated, error))
            return false;
        addLatencyRows(name + " latency, isolated changes", isolated, IsolatedLatencyGoalMs,
                       "frames never arrived (1 s)", table);
    }

    // Levels changing at 50 frames a second: both universes go out at the pace, 44 times a
    // second. Beside it plain threads wake on the same schedule, one of them sending what the
    // program sends at each: what this machine itself makes of a wake and of the sends over the
    // veth.
    PassLikeSender passLike(output, network);
    if (!passLike.open(network.bridgeSide().ns, error))
        return false;
    receiver.take();
    const auto changingFrom = WallClock::now();
    SleepLoop wakeOnly(Clock::now(), Pace);
    SleepLoop wakeAndSend(Clock::now(), Pace, [&passLike] { passLike.pass(); });
    const int pid = program.process.pid();
    const int thread = outputThread(pid);
    const double threadBefore = thread != 0 ? threadCpuSeconds(pid, thread) : 0;
    const auto costFrom = Clock::now();
    const std::optional<Cost> cost = measureCost(pid, {}, times.costSeconds, true, error, bridge.place());
    const double threadSeconds = thread != 0 ? threadCpuSeconds(pid, thread) - threadBefore : 0;
    const double threadPercent = threadSeconds / std::chrono::duration<double>(Clock::now() - costFrom).count() * 100;
    const std::vector<double> wakeOnlyDeviations = wakeOnly.stop();
    const std::vector<double> wakeAndSendDeviations = wakeAndSend.stop();
    if (!cost)
        return false;
    const auto changingTo = WallClock::now();
    const std::vector<DmxArrival> changing = receiver.take();
    const auto settled = changingFrom + 500ms;  // the feed connects, and its first frame changes the levels
    const std::string changingName = name + ", levels changing";
    table.add({changingName, "packets/s per universe", packetsPerUniverseSecond(changing, settled, changingTo), "",
               44.0, 42.0});
    const std::vector<double> deviations = passDeviations(changing, settled, changingTo);
    const sender::RttSummary period = sender::summarize(deviations);
    table.add({changingName, "periods measured", double(deviations.size()), "", {}});
    table.add({changingName, "median |period - 22.7 ms|", period.median, "ms", {}});
    table.add({changingName, "99th pct |period - 22.7 ms|", period.p99, "ms", 1.0});
    table.add({changingName, "maximum |period - 22.7 ms|", period.max, "ms", {}});
    addCostRows(*cost, std::string(output.name) + " on, 50 frames/s", table);
    if (thread == 0) {
        error = "the program has no thread named \"network DMX\"";
        return false;
    }
    table.add({"cost, " + std::string(output.name) + " on, 50 frames/s", "CPU of its output thread, one core",
               threadPercent, "%", {}});
    const std::string against = "cost, " + std::string(output.name) + " on against off";
    table.add({against, "CPU difference, one core", cost->cpuPercent - cpuOff, "pp", {}});
    const auto addReference = [&table](const std::string& referenceName, const std::vector<double>& deviations,
                                       const SleepLoop& loop) {
        const sender::RttSummary floor = sender::summarize(deviations);
        table.add({referenceName, "99th pct |period - 22.7 ms|", floor.p99, "ms", {}});
        table.add({referenceName, "maximum |period - 22.7 ms|", floor.max, "ms", {}});
        table.add({referenceName, "CPU of its thread, one core", loop.cpuPercent(), "%", {}});
    };
    addReference("reference: 22.7 ms sleep loop", wakeOnlyDeviations, wakeOnly);
    addReference("reference: the same, 2 datagrams", wakeAndSendDeviations, wakeAndSend);
    // What the output costs beside what its sends cost this machine anyway: its thread, measured
    // in the same run as the reference; the whole program against a run without the output takes
    // in how the other threads' CPU varies from run to run too.
    const double reference = wakeAndSend.cpuPercent();
    table.add({"cost, " + std::string(output.name) + " output thread", "times the reference's, 2 datagrams",
               reference > 0 ? threadPercent / reference : 0.0, "", 1.5});
    table.add({against, "times the reference's, 2 datagrams", reference > 0 ? (cost->cpuPercent - cpuOff) / reference : 0.0,
               "", {}});

    // The same levels at 50 frames a second: after the repeats of the last change, keep-alives.
    {
        SteadyFeed feed(SteadyFeed::Levels::Fixed, bridge.place());
        std::this_thread::sleep_for(2s);
        receiver.take();
        const auto steadyFrom = WallClock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(times.steadySeconds));
        const std::vector<DmxArrival> steady = receiver.take();
        if (!feed.stop(error))
            return false;
        table.add({name + ", levels steady", "packets/s per universe",
                   packetsPerUniverseSecond(steady, steadyFrom, WallClock::now()), "", 1.25, 1.0});
    }
    table.add({name + " receiver", "datagrams dropped (full buffer)", double(receiver.dropped()), "", 0.0});
    return stopProgram(program, error);
}

}  // namespace

bool benchNetwork(bool quick, double costSeconds, ResultTable& table, std::string& error)
{
    netdmxTest::TestNetwork network;
    if (const TestNetworkMade made = makeTestNetwork(network, "network DMX outputs", table, error); made != TestNetworkMade::Made)
        return made == TestNetworkMade::Skipped;
    const BridgeSide bridge(network);
    const NetworkTimes times{quick ? 100 : 1000, costSeconds, quick ? 5.0 : 30.0};

    // Both outputs off, in the namespace as the runs with them on.
    double cpuOff = 0;
    {
        RunningProgram program;
        std::cerr << "cost over " << costSeconds << " s: network outputs off, in the namespace\n";
        if (!bridge.start(program, {}, false, error))
            return false;
        const std::optional<Cost> cost = measureCost(program.process.pid(), {}, costSeconds, true, error, bridge.place());
        if (!cost)
            return false;
        addCostRows(*cost, "network off, 50 frames/s", table);
        cpuOff = cost->cpuPercent;
        if (!stopProgram(program, error))
            return false;
    }

    for (const OutputUnderTest& output : Outputs)
        if (!benchOutput(output, network, bridge, times, cpuOff, table, error))
            return false;

    // Everything on: both network outputs and the emulated interface. Receivers listen at the
    // node side, as nodes would.
    {
        std::vector<std::unique_ptr<DmxReceiver>> receivers;
        std::vector<std::string> arguments;
        for (const OutputUnderTest& output : Outputs) {
            receivers.push_back(std::make_unique<DmxReceiver>(output.protocol, output.numbers));
            if (!receivers.back()->open(network.nodeSide().ns, error))
                return false;
            const std::vector<std::string> more = outputArguments(output, network);
            arguments.insert(arguments.end(), more.begin(), more.end());
        }
        RunningProgram program(BENCH_PROGRAM);
        std::cerr << "cost over " << costSeconds << " s: sACN, Art-Net and the emulated interface on\n";
        if (!bridge.start(program, arguments, true, error))
            return false;
        const std::optional<Cost> cost = measureCost(program.process.pid(), emulatorThreads(program.process.output()),
                                                     costSeconds, true, error, bridge.place());
        if (!cost)
            return false;
        for (const auto& receiver : receivers)
            if (receiver->take().empty()) {
                error = "with everything on, nothing arrived at the node side";
                return false;
            }
        addCostRows(*cost, "sACN, Art-Net, USB on", table);
        if (!stopProgram(program, error))
            return false;
    }
    table.note("sACN and Art-Net rows: the program in a network namespace, sending by unicast over a veth to a "
               "receiver in another, which reads the kernel's arrival stamps; latency from the acknowledgement of "
               "a TCP frame until both universes arrived (\"isolated changes\": each frame after the repeats of "
               "the one before); the packets' period from the arrivals of universe 1; "
               "\"sACN, Art-Net, USB on\": both outputs and the emulated interface; every CPU figure over the run "
               "length of the cost rows; the reference loops, beside the program meanwhile, show what waking every "
               "1/44 s, and sending two datagrams over the veth, cost this machine by themselves; \"times the "
               "reference's\": the CPU of the output's thread (\"network DMX\"), and the program's on against off, over "
               "that of the loop that sends");
    return true;
}
