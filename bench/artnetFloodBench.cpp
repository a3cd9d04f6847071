// Art-Net discovery on a busy network, on Linux: the program runs in the bridge side's namespace
// of a test network with Art-Net discovery on, while a desk on the node side broadcasts ArtDmx of
// a hundred other universes to port 6454 at 5,000 packets a second. A node on the node side
// answers the program's polls and polls it in turn. Measured: whether the node stays served (its
// keep-alives never pause long enough for a drop) and whether every poll is answered; and the
// program's CPU under the flood against a bare loop that reads and drops the same datagrams on
// the program's 23 ms schedule.
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchmarks.h"
#include "bridgeSide.h"
#include "processUsage.h"
#include "sleepLoop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int FloodPerSecond = 5000;
constexpr std::uint16_t ArtNetPort = 6454;
constexpr std::uint16_t OpPoll = 0x2000;
constexpr std::uint16_t OpPollReply = 0x2100;
constexpr std::uint16_t OpDmx = 0x5000;

std::vector<std::uint8_t> artnet(std::uint16_t opCode, std::size_t size)
{
    std::vector<std::uint8_t> packet(size, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, packet.begin());
    packet[8] = static_cast<std::uint8_t>(opCode & 0xFF);
    packet[9] = static_cast<std::uint8_t>(opCode >> 8);
    if (opCode != OpPollReply)
        packet[11] = 14;  // ProtVer
    return packet;
}

std::optional<std::uint16_t> opCodeOf(const std::uint8_t* bytes, ssize_t size)
{
    if (size < 10 || std::string_view(reinterpret_cast<const char*>(bytes), 8) != std::string_view("Art-Net\0", 8))
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
}

sockaddr_in to(const std::string& address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// A UDP socket made in namespace `ns` and bound to address:port, shared and allowed to broadcast.
int boundSocket(const std::string& ns, const std::string& address, std::uint16_t port, std::string& error)
{
    const int fd = netdmxTest::socketInNamespace(ns, AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0, error);
    if (fd < 0)
        return -1;
    const int on = 1;
    const int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    const sockaddr_in local = to(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// The node: answers the program's polls with a reply that outputs Port-Address 0, polls the
// program by unicast every 2.5 s, and notes its ArtDmx and its answers.
class Node {
public:
    Node(const netdmxTest::TestNetwork& network, int fd) : fd_(fd), bridge_(to(network.bridgeSide().address, ArtNetPort))
    {
        reply_ = artnet(OpPollReply, 239);
        inet_pton(AF_INET, network.nodeSide().address.c_str(), reply_.data() + 10);
        const char name[] = "Flooded node";
        std::copy(name, name + sizeof name, reply_.begin() + 26);
        reply_[173] = 1;     // NumPorts
        reply_[174] = 0x80;  // an output of DMX512
        thread_ = std::thread([this] { run(); });
    }
    ~Node()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    int polls() const { return polls_; }
    int unanswered() const { return unanswered_; }
    double longestGapSeconds() const { return std::chrono::duration<double>(longestGap_).count(); }
    int dmx() const { return dmx_; }

private:
    void run()
    {
        const std::vector<std::uint8_t> poll = artnet(OpPoll, 14);
        auto nextPoll = Clock::now() + 1s;
        bool answered = true;
        std::array<std::uint8_t, 1024> buffer;
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, 10);
            sockaddr_in from{};
            socklen_t length = sizeof from;
            for (ssize_t got; (got = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                              &length)) >= 0;
                 length = sizeof from) {
                if (from.sin_addr.s_addr != bridge_.sin_addr.s_addr)
                    continue;  // the flood, heard back
                const auto opCode = opCodeOf(buffer.data(), got);
                if (opCode == OpPoll)
                    sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<const sockaddr*>(&bridge_), sizeof bridge_);
                else if (opCode == OpPollReply)
                    answered = true;
                else if (opCode == OpDmx)
                    dmxArrived(Clock::now());
            }
            if (Clock::now() >= nextPoll) {
                // The poll before must have been answered by now: 2.5 s later.
                unanswered_ += answered ? 0 : 1;
                answered = false;
                ++polls_;
                sendto(fd_, poll.data(), poll.size(), 0, reinterpret_cast<const sockaddr*>(&bridge_), sizeof bridge_);
                nextPoll += 2500ms;
            }
        }
        unanswered_ += answered ? 0 : 1;
    }
    void dmxArrived(Clock::time_point at)
    {
        if (lastDmx_)
            longestGap_ = std::max(longestGap_, at - *lastDmx_);
        lastDmx_ = at;
        ++dmx_;
    }

    const int fd_;
    const sockaddr_in bridge_;
    std::vector<std::uint8_t> reply_;
    std::atomic<bool> stop_{false};
    // The node's thread's until it has ended.
    int polls_ = 0;
    int unanswered_ = 0;
    int dmx_ = 0;
    std::optional<Clock::time_point> lastDmx_;
    Clock::duration longestGap_{};
    std::thread thread_;  // last: starts once everything above is set up
};

// The desk: ArtDmx of universes 100 to 199 to the subnet's broadcast address, FloodPerSecond a
// second on absolute deadlines.
class Desk {
public:
    Desk(int fd, const std::string& broadcast) : fd_(fd), to_(to(broadcast, ArtNetPort))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Desk()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    long sent() const { return sent_; }

private:
    void run()
    {
        std::vector<std::uint8_t> packet = artnet(OpDmx, 530);
        packet[17] = 0x02;  // 512 channels
        auto next = Clock::now();
        for (std::uint16_t universe = 100; !stop_;) {
            for (int i = 0; i < FloodPerSecond / 1000; ++i, universe = universe == 199 ? 100 : universe + 1) {
                packet[14] = static_cast<std::uint8_t>(universe & 0xFF);
                packet[15] = static_cast<std::uint8_t>(universe >> 8);
                if (sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) > 0)
                    ++sent_;
            }
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    }

    const int fd_;
    const sockaddr_in to_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// Reads what is waiting at `fd` and drops it.
void drain(int fd)
{
    std::array<std::uint8_t, 1024> buffer;
    while (recv(fd, buffer.data(), buffer.size(), 0) >= 0) {
    }
}

double cpuPercentOver(int pid, const std::function<void()>& during, std::string& error)
{
    const ProcessUsage before = readProcessUsage(pid);
    const auto from = Clock::now();
    during();
    const ProcessUsage after = readProcessUsage(pid);
    if (!before.valid || !after.valid) {
        error = "the program's CPU time cannot be read";
        return -1;
    }
    return 100 * (after.cpuSeconds - before.cpuSeconds) / std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

bool benchArtnetFlood(bool quick, ResultTable& table, std::string& error)
{
    netdmxTest::TestNetwork network;
    if (const TestNetworkMade made = makeTestNetwork(network, "Art-Net under a flood", table, error); made != TestNetworkMade::Made)
        return made == TestNetworkMade::Skipped;
    const BridgeSide bridge(network);
    const std::chrono::seconds floodTime = quick ? 10s : 60s;
    const std::chrono::seconds quietTime = quick ? 5s : 20s;
    const std::string name = "Art-Net, 5,000 foreign ArtDmx/s";

    const int nodeFd = boundSocket(network.nodeSide().ns, "0.0.0.0", ArtNetPort, error);
    if (nodeFd < 0)
        return false;
    Node node(network, nodeFd);
    RunningProgram program;
    if (!bridge.start(program, {"--artnet"}, false, error))
        return false;
    SteadyFeed feed(SteadyFeed::Levels::Fixed, bridge.place());
    std::this_thread::sleep_for(3s);  // the first poll, the node's reply, its first ArtDmx

    std::cerr << "Art-Net discovery: " << quietTime.count() << " s without a flood, then " << floodTime.count()
              << " s under one\n";
    const double quietCpu = cpuPercentOver(program.process.pid(), [&] { std::this_thread::sleep_for(quietTime); }, error);
    // The reference reads the flood at the subnet's broadcast address only: unicast to the
    // program's port stays the program's.
    const int referenceFd = boundSocket(network.bridgeSide().ns, network.broadcastAddress(), ArtNetPort, error);
    const int deskFd = netdmxTest::socketInNamespace(network.nodeSide().ns, AF_INET, SOCK_DGRAM, 0, error);
    if (quietCpu < 0 || referenceFd < 0 || deskFd < 0)
        return false;
    const int on = 1;
    setsockopt(deskFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int pollsBefore = node.polls();
    double floodCpu = 0;
    double referenceCpu = 0;
    long flooded = 0;
    {
        Desk desk(deskFd, network.broadcastAddress());
        SleepLoop reference(Clock::now(), 23ms, [referenceFd] { drain(referenceFd); });
        floodCpu = cpuPercentOver(program.process.pid(), [&] { std::this_thread::sleep_for(floodTime); }, error);
        reference.stop();
        referenceCpu = reference.cpuPercent();
        flooded = desk.sent();
    }
    close(referenceFd);
    if (floodCpu < 0 || !feed.stop(error))
        return false;
    const std::string output = program.process.output();
    if (!stopProgram(program, error))
        return false;

    int dropped = 0;
    for (std::size_t at = output.find("dropped"); at != std::string::npos; at = output.find("dropped", at + 1))
        ++dropped;
    table.add({name, "foreign ArtDmx sent a second", double(flooded) / double(floodTime.count()), "", {}, 4900.0});
    table.add({name, "the node's ArtDmx received", double(node.dmx()), "", {}, double(floodTime.count())});
    table.add({name, "longest pause in the node's ArtDmx", node.longestGapSeconds(), "s", 1.5});
    table.add({name, "\"dropped\" lines", double(dropped), "", 0.0});
    table.add({name, "polls made during the flood", double(node.polls() - pollsBefore), "", {}});
    table.add({name, "polls unanswered", double(node.unanswered()), "", 0.0});
    table.add({name, "CPU of the program without the flood, one core", quietCpu, "%", {}});
    table.add({name, "CPU of the program under the flood, one core", floodCpu, "%", {}});
    table.add({"reference: 23 ms loop reading the flood", "CPU of its thread, one core", referenceCpu, "%", {}});
    table.add({name, "CPU the flood adds against the reference's", floodCpu - quietCpu, "%", 1.5 * referenceCpu});
    table.note("Art-Net under a flood: the program with discovery on in a network namespace, fed fixed levels at 50 "
               "frames a second; a node on the other side of the veth answers its polls and polls it every 2.5 s "
               "while a desk broadcasts ArtDmx of 100 other universes; the reference loop reads and drops the same "
               "broadcasts on the program's 23 ms schedule (goal: the flood costs the program at most 1.5 times "
               "what it costs the reference)");
    return true;
}
