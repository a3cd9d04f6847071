// The consoles' inputs measured end to end on Linux: the program runs in the bridge side's
// network namespace of a test network with the sACN input on (universes 11 and 12) and consoles
// on the node side sending to it by multicast, as a lighting console does. Measured: from a
// console's packet with a new level until the preview region shows it and until the program's
// own sACN carries it, at several spacings of the changes; the tick's period with 16 consoles on
// each universe whose levels change all the time, against a bare window's 20 ms timer in the same
// run; and under 10,000 sACN packets a second from 1,000 CIDs on an input universe, whether every
// show player frame is acknowledged, the table stays bounded and what the flood costs against a
// bare loop that reads the same packets.
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchmarks.h"
#include "bridgeSide.h"
#include "dmxArrivals.h"
#include "netdmx/sacnPacket.h"
#include "processUsage.h"
#include "rttStats.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The same universes as in the text of Inputs below; the two have to change together. Index 0 is
// the one that the latency and flood measurements use.
constexpr std::array<std::uint16_t, 2> InputUniverses{11, 12};
const std::vector<std::string> Inputs = {"--sacn-input", "--sacn-input-universes", "11,12"};

// Gives the multicast destination of a universe. SacnMulticastAddress yields the address in host
// byte order, hence htonl here as well as htons for the port.
sockaddr_in groupOf(std::uint16_t universe)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(netdmx::SacnPort);
    to.sin_addr.s_addr = htonl(netdmx::SacnMulticastAddress(universe));
    return to;
}

// A socket on the node side that sends to sACN's multicast groups from the node's address.
int consoleSocket(const netdmxTest::TestNetwork& network, std::string& error)
{
    const int fd = netdmxTest::socketInNamespace(network.nodeSide().ns, AF_INET, SOCK_DGRAM, 0, error);
    if (fd < 0)
        return -1;
    in_addr from{};
    inet_pton(AF_INET, network.nodeSide().address.c_str(), &from);
    // Multicast leaves by the interface that has the node's address; without this the kernel would
    // choose the interface by its routes.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from);
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    return fd;
}

// One console's packet of `universe`: every channel at `level`, or a ramp from it.
netdmx::SacnDataPacket consolePacket(std::uint32_t console, std::uint16_t universe, std::uint8_t priority,
                                     std::uint8_t sequence, int level, bool ramp = false)
{
    netdmx::SacnDataHeader header;
    // The console number fills bytes 2 and 3 of the CID, high byte first: console 300 gives 0x01,
    // 0x2C. The same number therefore gives the same CID in each packet, which is what makes them
    // one source to a receiver.
    header.cid = netdmx::Uuid{0xBE, 0x4C, static_cast<std::uint8_t>(console >> 8), static_cast<std::uint8_t>(console)};
    header.sourceName = "Bench console";
    header.priority = priority;
    header.sequence = sequence;
    header.universe = universe;
    netdmx::Levels levels;
    // The cast wraps a ramp past 255: from level 250, c = 5 gets 255 and c = 6 gets 0.
    for (std::size_t c = 0; c < levels.size(); ++c)
        levels[c] = static_cast<std::uint8_t>(ramp ? level + int(c) : level);
    return netdmx::EncodeSacnData(header, levels);
}

void send(int fd, const netdmx::SacnDataPacket& packet, std::uint16_t universe)
{
    // The socket is not connected, so each packet names its group, and one socket can serve both
    // universes.
    const sockaddr_in to = groupOf(universe);
    sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The range in which the pause before each change is drawn, both ends included; equal ends make it
// a fixed pause.
struct Spacing {
    const char* name;
    std::chrono::milliseconds from;
    std::chrono::milliseconds to;
};
constexpr Spacing Spacings[] = {{"40-60 ms apart", 40ms, 60ms}, {"150 ms apart", 150ms, 150ms}, {"300 ms apart", 300ms, 300ms}};

// From a console's new level (priority 200, all channels of universe 11) until the preview's
// region 1 shows it, and until the program's own sACN of universe 1 carries it.
bool latency(const netdmxTest::TestNetwork& network, bool quick, ResultTable& table, std::string& error)
{
    const BridgeSide bridge(network);
    DmxReceiver receiver(DmxProtocol::Sacn, {1, 2});
    if (!receiver.open(network.nodeSide().ns, error))
        return false;
    const int fd = consoleSocket(network, error);
    if (fd < 0)
        return false;
    RunningProgram program;
    std::vector<std::string> arguments = {"--sacn", "--sacn-unicast", network.nodeSide().address};
    arguments.insert(arguments.end(), Inputs.begin(), Inputs.end());
    if (!bridge.start(program, arguments, false, error))
        return false;
    // Fixed frames keep all channels at 0. The console's levels below run from 1 to 250, so a
    // match at the outputs cannot come from the show player.
    SteadyFeed show(SteadyFeed::Levels::Fixed, bridge.place());
    std::uint8_t sequence = 0;
    int level = 1;
    // Past the sampling period, the console's first level shown.
    for (const auto until = Clock::now() + 2s; Clock::now() < until; std::this_thread::sleep_for(100ms))
        send(fd, consolePacket(1, InputUniverses[0], 200, sequence++, level), InputUniverses[0]);
    // A fixed seed, so that repeated runs draw the same pauses.
    std::mt19937 random(7);
    const int samples = quick ? 40 : 300;
    for (const Spacing& spacing : Spacings) {
        std::vector<double> previewMs, sacnMs;
        int missed = 0;
        std::cerr << "consoles: " << samples << " changes " << spacing.name << '\n';
        for (int i = 0; i < samples; ++i) {
            std::uniform_int_distribution<long> pause(spacing.from.count(), spacing.to.count());
            // The pause is counted from here, after the previous change was seen or given up, so
            // no two changes are under way at once.
            const auto sentAt = Clock::now() + std::chrono::milliseconds(pause(random));
            // Steps 1, 2, ... 250 and then back to 1, since 250 % 250 + 1 = 1. Neighbouring
            // changes always differ, so the level still shown from the last change is not taken
            // for the new one, and 0 is never used.
            level = level % 250 + 1;
            std::this_thread::sleep_until(sentAt);
            // Taken before the packet is built and sent, so that work is part of both latencies.
            const auto sent = Clock::now();
            send(fd, consolePacket(1, InputUniverses[0], 200, sequence++, level), InputUniverses[0]);
            std::optional<Clock::time_point> shown;
            // Looks at the preview about every 100 µs, which bounds how finely its latency is
            // resolved, and gives up after 1 s.
            while (!shown && Clock::now() < sent + 1s) {
                if (program.watch.level(1, 1) == level)
                    shown = Clock::now();
                else
                    std::this_thread::sleep_for(100us);
            }
            std::optional<std::chrono::system_clock::time_point> arrived;
            // This wait starts only when the preview's has ended, yet it does not lengthen the
            // result: the time used is the arrival's own stamp, not the moment it is taken here.
            // Only the first packet with the new level counts, as later ones may repeat it.
            for (const auto deadline = Clock::now() + 100ms; !arrived && Clock::now() < deadline;)
                for (const DmxArrival& arrival : receiver.take(10ms))
                    if (!arrived && arrival.data.universe == 0 && arrival.data.firstLevel == level)
                        arrived = arrival.at;
            // A change that either output failed to show is left out of both lists, so the two
            // latencies describe the same changes; it appears only in the missed count.
            if (!shown || !arrived) {
                ++missed;
                continue;
            }
            previewMs.push_back(std::chrono::duration<double, std::milli>(*shown - sent).count());
            // The arrival is stamped on the system clock and `sent` is on the steady clock, so
            // `sent` is converted before the two are subtracted.
            sacnMs.push_back(std::chrono::duration<double, std::milli>(*arrived - OnStampClock(sent)).count());
        }
        const sender::RttSummary p = sender::summarize(previewMs);
        const sender::RttSummary s = sender::summarize(sacnMs);
        const std::string name = std::string("console to outputs, changes ") + spacing.name;
        table.add({name, "to the preview region, median", p.median, "ms", {}});
        table.add({name, "to the preview region, 99th pct", p.p99, "ms", 21.0});
        table.add({name, "to the program's own sACN, median", s.median, "ms", {}});
        table.add({name, "to the program's own sACN, 99th pct", s.p99, "ms", 3.0});
        table.add({name, "changes missed", double(missed), "", 0.0});
    }
    close(fd);
    // The feed ends before the program does; a frame sent to a program that is closing would fail
    // and turn a good run into an error.
    if (!show.stop(error))
        return false;
    return stopProgram(program, error);
}

// 16 consoles on each universe, each changing its levels every 25 ms (half of them with
// per-channel priorities), on a thread of their own; 0xDD packets every fourth round.
class ConsoleCrowd {
public:
    // thread_ is declared last, so fd_ and stop_ are initialised before run() can touch them. The
    // socket belongs to the caller and has to stay open until the destructor has joined the
    // thread.
    explicit ConsoleCrowd(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~ConsoleCrowd()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run()
    {
        auto next = Clock::now();
        // The round also serves as the sequence number and wraps from 255 to 0, as an sACN
        // sequence does.
        for (std::uint8_t round = 0; !stop_; ++round) {
            for (std::uint32_t console = 0; console < 32; ++console) {
                // Even consoles send to universe 11 and odd ones to universe 12, 16 each.
                const std::uint16_t universe = InputUniverses[console % 2];
                // Runs from 80 to 155. Consoles 0 and 16 both get 80 and are both even, so each
                // priority is shared by two consoles on the same universe: 80, 90, ... 150 on
                // universe 11 and 85, 95, ... 155 on universe 12.
                const auto priority = static_cast<std::uint8_t>(80 + console % 16 * 5);
                // The ramp starts one higher each round, so every channel of every console changes
                // every 25 ms.
                send(fd_, consolePacket(console, universe, priority, round, round + int(console), true), universe);
                // Picks consoles 1, 5, ... 29, which are odd and so all on universe 12. Every
                // fourth round means once in 100 ms.
                if (console % 4 == 1 && round % 4 == 0) {
                    netdmx::SacnDataHeader header;
                    // The same bytes that consolePacket makes for this console, whose high byte is
                    // 0 below 32; with another CID the priorities would belong to a source of
                    // their own.
                    header.cid = netdmx::Uuid{0xBE, 0x4C, 0, static_cast<std::uint8_t>(console)};
                    header.sourceName = "Bench console";
                    header.universe = universe;
                    header.sequence = round;
                    netdmx::Levels priorities;
                    for (std::size_t c = 0; c < priorities.size(); ++c)
                        priorities[c] = static_cast<std::uint8_t>(c % 3 == 0 ? 0 : 150);
                    send(fd_, netdmx::EncodeSacnData(header, priorities, netdmx::SacnPrioritiesStartCode), universe);
                }
            }
            // 32 packets in 25 ms are 1,280 a second, and the priority packets add 80. The
            // deadline is absolute, so the time spent sending does not stretch the round.
            next += 25ms;
            std::this_thread::sleep_until(next);
        }
    }

    const int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The instrumented program's tick with 16 changing consoles on each universe, beside a bare
// window's timer in the same run.
bool tick(const netdmxTest::TestNetwork& network, bool quick, ResultTable& table, std::string& error)
{
    const BridgeSide bridge(network);
    const int fd = consoleSocket(network, error);
    if (fd < 0)
        return false;
    // The reference runs through the same seconds as the program, so whatever else loads the
    // machine weighs on both.
    runner::BridgeProcess bare(BENCH_PROGRAM);
    if (!bare.start(error, {"--bare-tick"}))
        return false;
    RunningProgram program(BENCH_PROGRAM);
    std::vector<std::string> arguments = {"--tick-times"};
    // No network output: the consoles' part of the tick alone. BridgeSide names the interface.
    arguments.insert(arguments.end(), Inputs.begin(), Inputs.end());
    if (!bridge.start(program, arguments, false, error))
        return false;
    const double seconds = quick ? 5 : 30;
    std::cerr << "consoles: the tick over " << seconds << " s with 16 changing consoles on each universe\n";
    // Both processes' ticks are cut to this window, which leaves out their start, the sampling
    // period and the shutdown.
    TimeWindow window;
    {
        // The scope joins both threads before the socket is closed. The show was made last and
        // goes first, so the consoles keep sending until it has ended.
        ConsoleCrowd crowd(fd);
        SteadyFeed show(SteadyFeed::Levels::Changing, bridge.place());
        std::this_thread::sleep_for(2s);  // past the sampling period
        window.from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        window.to = Clock::now();
        if (!show.stop(error))
            return false;
    }
    close(fd);
    // The result is judged only after the program has been stopped too, so a failed reference does
    // not cut short the program's own shutdown.
    const runner::ProcessEnd bareEnd = bare.stop(15s);
    if (!stopProgram(program, error))
        return false;
    const std::string output = program.process.output();  // the ticks are printed at the end
    if (!bareEnd.exited || bareEnd.code != 0) {
        error = "the bare timer " + bareEnd.describe();
        return false;
    }
    std::vector<double> deviations, workMs, bareDeviations, bareWork;
    if (!ticksWithin(output, window, deviations, workMs, error) ||
        !ticksWithin(bare.output(), window, bareDeviations, bareWork, error))
        return false;
    // Counts the lines that announce a console taken; 16 on each of two universes make the
    // expected 32. Searching on from at + 1 steps past the match just found.
    int live = 0;
    for (std::size_t at = output.find("feeds universe"); at != std::string::npos; at = output.find("feeds universe", at + 1))
        ++live;
    const sender::RttSummary s = sender::summarize(deviations);
    const sender::RttSummary b = sender::summarize(bareDeviations);
    const sender::RttSummary work = sender::summarize(workMs);
    const std::string name = "tick, 16 changing consoles on each universe";
    table.add({name, "consoles live", double(live), "", 32.0, 32.0});
    table.add({name, "99th pct |period - 20 ms|", s.p99, "ms", {}});
    table.add({"reference: bare window, 20 ms timer only", "99th pct |period - 20 ms|", b.p99, "ms", {}});
    // The floor of 0.001 ms keeps the division defined when the bare timer shows no deviation.
    // With 0.6 ms against 0.5 ms the ratio is 1.2, just at the goal.
    table.add({name, "its 99th pct against the bare timer's", s.p99 / std::max(b.p99, 1e-3), "x", 1.2});
    table.add({name, "tick handler time, median", work.median, "ms", {}});
    table.add({name, "tick handler time, p99", work.p99, "ms", {}});
    return true;
}

// 1,000 CIDs, each 10 packets a second of universe 11: 10,000 a second on absolute deadlines.
class Flood {
public:
    explicit Flood(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Flood()
    {
        stop_ = true;
        thread_.join();
    }
    long sent() const { return sent_; }

private:
    void run()
    {
        // Each CID needs a sequence of its own, which wraps after 255; a shared one would jump by
        // 1,000 between two packets of the same source.
        std::vector<std::uint8_t> sequences(1000, 0);
        auto next = Clock::now();
        for (std::uint32_t console = 0; !stop_;) {
            // Ten packets each millisecond go round the 1,000 consoles in 100 ms, which gives each
            // its 10 packets a second.
            for (int i = 0; i < 10; ++i, console = (console + 1) % 1000) {
                // The CIDs are numbered 100 to 1099. The level is the console number modulo 256,
                // so it stays the same for a given console: 300 sends 44.
                send(fd_, consolePacket(console + 100, InputUniverses[0], 100, sequences[console]++, int(console)),
                     InputUniverses[0]);
                ++sent_;
            }
            // After a late wake-up the following deadlines have already passed, so the missed
            // rounds are sent without a pause until the rate is made up.
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    }

    const int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// A show player over TCP at 50 frames a second, each frame waiting for its acknowledgement.
class CountedFeed {
public:
    // The thread starts in the constructor's body, when the link, the counters and the error text
    // all exist.
    explicit CountedFeed(SocketPlace place) : link_(sender::Protocol::Tcp, std::move(place))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~CountedFeed() { stop(); }
    // Can be called more than once: flood() calls it to read the results, and the destructor calls
    // it again.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // The two counters are atomic and can be read while the feed runs; longestMs() and error()
    // need stop() first, as the thread writes them without a lock.
    long sent() const { return sent_; }
    long acknowledged() const { return acknowledged_; }
    double longestMs() const { return longestMs_; }
    const std::string& error() const { return error_; }

private:
    void run()
    {
        if (!link_.open(error_))
            return;
        std::vector<std::uint8_t> channels(1024, 0);
        for (auto next = Clock::now(); !stop_; next += 20ms) {
            std::this_thread::sleep_until(next);
            // The first channel follows the frame count modulo 256, so no frame equals the one
            // before it.
            channels[0] = static_cast<std::uint8_t>(sent_);
            // Counted before the send, while acknowledged_ is counted after it. A frame whose
            // acknowledgement fails to come therefore leaves a difference of one, and the feed
            // ends there.
            ++sent_;
            const auto from = Clock::now();
            if (!link_.send(channels, error_))
                return;
            // Covers sending the frame and waiting for its acknowledgement, but not the sleep
            // before it.
            longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(Clock::now() - from).count());
            ++acknowledged_;
        }
    }

    BridgeFeed link_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::atomic<long> acknowledged_{0};
    double longestMs_ = 0;  // the feed's thread's until it has ended
    std::string error_;     // likewise
    std::thread thread_;
};

// Reads what arrives at universe 11's group on the bridge side, as the program's input does: a
// wait on the socket, then every datagram waiting.
class BareReader {
public:
    BareReader(const netdmxTest::TestNetwork& network, std::string& error)
    {
        // Non-blocking, because run() reads until nothing is left; a blocking recv would hang
        // there and never see stop_.
        fd_ = netdmxTest::socketInNamespace(network.bridgeSide().ns, AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0, error);
        if (fd_ < 0)
            return;
        const int on = 1, off = 0, buffer = 1 << 20;
        // The program's input listens on the same port in this namespace, and without address
        // reuse on the sockets a second bind to it is refused.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The forced variant may exceed the system's limit on receive buffers, which takes the
        // CAP_NET_ADMIN capability. The size asked for is 1 MiB.
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(netdmx::SacnPort);
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = htonl(netdmx::SacnMulticastAddress(InputUniverses[0]));
        inet_pton(AF_INET, network.bridgeSide().address.c_str(), &membership.imr_interface);
        // IP_MULTICAST_ALL off limits the socket to the group it joins itself. By default Linux
        // also hands it the groups that other sockets in the namespace have joined, such as
        // universe 12's, and the count would no longer be that of the flood.
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0 ||
            setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            // The text is made before close(), which could overwrite errno. With fd_ back at -1,
            // open() is false, no thread is started and the destructor closes nothing.
            error = std::string("the bare reader's socket: ") + std::strerror(errno);
            close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~BareReader()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    // Its thread's share of a core since it started, once stopped.
    double stop()
    {
        // Joining first makes cpuPercent_ final, since the thread writes it as its last step.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return cpuPercent_;
    }
    long read() const { return read_; }

private:
    void run()
    {
        const auto from = Clock::now();
        const double cpuFrom = currentThreadCpuSeconds();
        std::array<std::uint8_t, 1024> buffer;
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, 100);
            while (recv(fd_, buffer.data(), buffer.size(), 0) >= 0)
                ++read_;
        }
        // CPU time over wall time: 0.6 s of CPU in 60 s is 1 %. It covers the thread's whole life,
        // including any wait before the flood.
        cpuPercent_ = 100 * (currentThreadCpuSeconds() - cpuFrom) /
                      std::chrono::duration<double>(Clock::now() - from).count();
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> read_{0};
    double cpuPercent_ = 0;
    std::thread thread_;
};

// Blocks for `span` and returns the CPU used meanwhile as a percentage of one core, so several
// busy threads can exceed 100. A return of -1 means failure, with the reason in `error`; callers
// test for a negative value.
double cpuPercentOver(int pid, std::chrono::seconds span, std::string& error)
{
    const ProcessUsage before = readProcessUsage(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(span);
    const ProcessUsage after = readProcessUsage(pid);
    if (!before.valid || !after.valid) {
        error = "the program's CPU time cannot be read";
        return -1;
    }
    // Divides by the time that really passed, since the sleep may last longer than asked.
    return 100 * (after.cpuSeconds - before.cpuSeconds) / std::chrono::duration<double>(Clock::now() - from).count();
}

// Measures the program's CPU first with the show player alone and then under the flood, beside a
// bare reader of the same packets, and lets the show player go on a little after the flood. The
// rows are added only when the feed and the shutdown have succeeded.
bool flood(const netdmxTest::TestNetwork& network, bool quick, ResultTable& table, std::string& error)
{
    const BridgeSide bridge(network);
    const int fd = consoleSocket(network, error);
    if (fd < 0)
        return false;
    RunningProgram program;
    if (!bridge.start(program, Inputs, false, error))
        return false;
    const std::chrono::seconds floodTime = quick ? 10s : 60s;
    const std::chrono::seconds quietTime = quick ? 5s : 20s;
    std::cerr << "consoles: " << quietTime.count() << " s without a flood, then " << floodTime.count()
              << " s of 10,000 sACN packets a second from 1,000 CIDs\n";
    CountedFeed show(bridge.place());
    std::this_thread::sleep_for(2s);
    const double quietCpu = cpuPercentOver(program.process.pid(), quietTime, error);
    // This is the highest value so far, not the current one, so the growth reported later is only
    // what the flood adds above the earlier peak.
    const double memoryBefore = readProcessUsage(program.process.pid()).peakResidentMb;
    if (quietCpu < 0)
        return false;
    // Taken from the later sent() to leave out the frames of the quiet phase.
    const long ackedBefore = show.acknowledged();
    double floodCpu = 0, referenceCpu = 0;
    long flooded = 0, referenceRead = 0;
    {
        // Made before the flood, so that it has joined the group when the first packet leaves.
        BareReader reference(network, error);
        if (!reference.open())
            return false;
        Flood desk(fd);
        // This call is also what makes the flood last: it sleeps for floodTime while the other
        // threads work. Both packet counts are read directly after it, so dividing them by
        // floodTime gives rates.
        floodCpu = cpuPercentOver(program.process.pid(), floodTime, error);
        flooded = desk.sent();
        referenceRead = reference.read();
        referenceCpu = reference.stop();
    }
    std::this_thread::sleep_for(500ms);
    show.stop();
    close(fd);
    // The failure is looked at only now, with the feed stopped and the socket closed.
    if (floodCpu < 0)
        return false;
    if (!show.error().empty()) {
        error = "the show player: " + show.error();
        return false;
    }
    // Has to be read while the program still runs, because its usage can no longer be read by pid
    // once it has ended.
    const double memoryAfter = readProcessUsage(program.process.pid()).peakResidentMb;
    const std::string output = program.process.output();
    if (!stopProgram(program, error))
        return false;
    const auto count = [&](const std::string& text) {
        int found = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++found;
        return double(found);
    };
    const std::string name = "consoles, 10,000 sACN packets/s from 1,000 CIDs";
    table.add({name, "packets sent a second", double(flooded) / double(floodTime.count()), "", {}, 9900.0});
    table.add({name, "packets the bare loop read a second", double(referenceRead) / double(floodTime.count()), "", {}});
    table.add({name, "show player frames sent during the flood and after", double(show.sent() - ackedBefore), "", {}});
    // Compares the totals of the whole run, the quiet phase included; after show.stop() neither
    // counter moves any more.
    table.add({name, "of them not acknowledged", double(show.sent() - show.acknowledged()), "", 0.0});
    table.add({name, "longest acknowledgement", show.longestMs(), "ms", 100.0});
    // Only universe 11 is flooded, so 16 consoles are expected here, against 32 in the tick
    // measurement.
    table.add({name, "consoles taken (\"feeds universe\" lines)", count("feeds universe"), "", 16.0, 16.0});
    table.add({name, "\"more than 16 consoles\" lines", count("more than 16 consoles"), "", 1.0, 1.0});
    table.add({name, "peak resident memory grown", memoryAfter - memoryBefore, "MB", 2.0});
    table.add({name, "CPU of the program without the flood, one core", quietCpu, "%", {}});
    table.add({name, "CPU of the program under the flood, one core", floodCpu, "%", {}});
    table.add({"reference: bare loop reading the flood", "CPU of its thread, one core", referenceCpu, "%", {}});
    // The limit moves with the machine: if the reference used 2 %, the flood may add 3 %, so a
    // program going from 1 % to 3.5 % adds 2.5 % and stays within it.
    table.add({name, "CPU the flood adds against the reference's", floodCpu - quietCpu, "%", 1.5 * referenceCpu});
    return true;
}

}  // namespace

// Returns true when the benchmark was skipped, since the table already says why; false means that
// a step failed, with the reason in `error`.
bool benchConsoles(bool quick, ResultTable& table, std::string& error)
{
    netdmxTest::TestNetwork network;
    if (const TestNetworkMade made = makeTestNetwork(network, "consoles", table, error); made != TestNetworkMade::Made)
        return made == TestNetworkMade::Skipped;
    // The first failure ends the benchmark. Each part starts a program of its own, so none
    // inherits consoles from the part before.
    if (!latency(network, quick, table, error) || !tick(network, quick, table, error) ||
        !flood(network, quick, table, error))
        return false;
    table.note("consoles: the program in a network namespace with the sACN input on universes 11 and 12, consoles "
               "on the other side of the veth sending by multicast; a change is a console's packet of priority 200 "
               "with a new level (the show player sends fixed levels at 50 frames a second), measured until the "
               "preview region shows it and until the program's own sACN, by unicast to the node side, arrives "
               "with it (kernel stamps); the tick's rows beside a bare window's 20 ms timer in the same run; under "
               "the flood the table keeps 16 consoles of universe 11 and says the rest once, and the reference "
               "loop reads the same packets as they come (goal: the flood costs the program at most 1.5 times "
               "what it costs the reference)");
    return true;
}
