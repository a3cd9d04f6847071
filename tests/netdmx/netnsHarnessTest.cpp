// The harness of the network DMX end-to-end tests proved with olad on both ends: an olad sender
// on the bridge side, an olad receiver on the node side, and what the captures see between them.
// Also the network's own changes (link down, address gone, a second link), two networks at once,
// what a capture tells of each datagram, and the network's cleanup.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "inNamespace.h"
#include "dmxPackets.h"
#include "olad.h"
#include "packetCapture.h"
#include "testNetwork.h"

using namespace std::chrono_literals;
using namespace netdmxTest;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint16_t SacnPort = 5568;

// Sends one UDP datagram from namespace `ns` to `address`:`port`, which may be a broadcast
// address, or a multicast group, which it sends to from the interface of `from`; `ttl` sets the
// IP header's time to live (0: the system's default).
bool sendDatagram(const std::string& ns, const std::string& address, std::uint16_t port, std::string& error,
                  int ttl = 0, const std::string& from = "")
{
    const Socket socket{socketInNamespace(ns, AF_INET, SOCK_DGRAM, 0, error)};
    if (socket.fd < 0)
        return false;
    const int on = 1;
    setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (ttl != 0) {
        setsockopt(socket.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    }
    if (!from.empty()) {
        in_addr interface{};
        inet_pton(AF_INET, from.c_str(), &interface);
        setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const char payload[] = "harness";
    const bool sent = sendto(socket.fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
    if (!sent)
        error = "sendto " + address + ": " + std::strerror(errno);
    return sent;
}

bool harnessDatagram(const Datagram& d) { return d.destinationPort == 9999; }

}  // namespace

class Harness : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = TestNetwork::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        std::string error;
        ASSERT_TRUE(network_.create(error)) << error;
    }

    TestNetwork network_;
};

TEST_F(Harness, SacnFromOladOnTheBridgeSideReachesOladOnTheNodeSide)
{
    const OladSettings universes{Protocol::Sacn, Role::Receiver, {7, 300}};
    Olad receiver(network_, network_.nodeSide(), universes);
    Olad sender(network_, network_.bridgeSide(), {Protocol::Sacn, Role::Sender, universes.universes});
    PacketCapture capture;
    std::string error;
    ASSERT_TRUE(capture.start(network_.nodeSide().ns, network_.nodeSide().interface, error)) << error;
    ASSERT_TRUE(receiver.start(error)) << error;
    ASSERT_TRUE(sender.start(error)) << error;
    EXPECT_EQ(receiver.levels(7), Bytes{}) << "nothing arrived yet";
    EXPECT_EQ(receiver.levels(8, &error), std::nullopt);
    EXPECT_EQ(error, "Universe doesn't exist");

    ASSERT_TRUE(sender.setLevels(7, {1, 2, 3}, error)) << error;
    ASSERT_TRUE(sender.setLevels(300, {9, 8, 7, 255}, error)) << error;
    EXPECT_TRUE(receiver.waitForLevels(7, {1, 2, 3}, 5s)) << receiver.log();
    EXPECT_TRUE(receiver.waitForLevels(300, {9, 8, 7, 255}, 5s)) << receiver.log();

    // Multicast to each universe's group, from the bridge side's address.
    const auto toUniverse300 = capture.waitFor(
        [](const Datagram& d) { return d.destinationPort == SacnPort && d.destination == "239.255.1.44"; }, 5s);
    ASSERT_TRUE(toUniverse300);
    EXPECT_EQ(toUniverse300->source, network_.bridgeSide().address);
    EXPECT_EQ(capture.dropped(), 0u);
}

TEST_F(Harness, ArtnetFromOladOnTheBridgeSideReachesOladNodeOnTheNodeSide)
{
    // Net 3, sub-net 5, universes 1 and 2.
    const std::array<std::uint16_t, 2> portAddresses{0x351, 0x352};
    Olad node(network_, network_.nodeSide(), {Protocol::Artnet, Role::Receiver, portAddresses});
    Olad controller(network_, network_.bridgeSide(), {Protocol::Artnet, Role::Sender, portAddresses});
    PacketCapture atNode, atController;
    std::string error;
    ASSERT_TRUE(atNode.start(network_.nodeSide().ns, network_.nodeSide().interface, error)) << error;
    ASSERT_TRUE(node.start(error)) << error;
    // Started after the node's own reply at its start: what it sees answers the controller.
    ASSERT_TRUE(atController.start(network_.bridgeSide().ns, network_.bridgeSide().interface, error)) << error;
    ASSERT_TRUE(controller.start(error)) << error;

    // The controller polls when it starts; the node answers to the directed broadcast address,
    // and the controller sends to it from then on.
    const auto reply = atController.waitFor([](const Datagram& d) { return isArtnet(d, ArtPollReplyOp); }, 5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->source, network_.nodeSide().address);
    EXPECT_EQ(reply->destination, network_.broadcastAddress());
    const Bytes& fields = reply->payload;
    ASSERT_GE(fields.size(), 212u);
    EXPECT_EQ(fields[18], 3) << "NetSwitch";
    EXPECT_EQ(fields[19], 5) << "SubSwitch";
    EXPECT_EQ(fields[173], 4) << "NumPorts";
    EXPECT_EQ(Bytes(fields.begin() + 174, fields.begin() + 178), Bytes(4, 0xC0)) << "PortTypes: all output and input";
    EXPECT_EQ(Bytes(fields.begin() + 182, fields.begin() + 186), (Bytes{0x80, 0x80, 0, 0})) << "GoodOutput";
    EXPECT_EQ(Bytes(fields.begin() + 190, fields.begin() + 194), (Bytes{0x51, 0x52, 0x50, 0x50}))
        << "SwOut: sub-net and universe";
    EXPECT_EQ(fields[211], 0) << "BindIndex";

    ASSERT_TRUE(controller.setLevels(0x351, {1, 2, 3}, error)) << error;
    ASSERT_TRUE(controller.setLevels(0x352, {9, 8, 7, 255}, error)) << error;
    EXPECT_TRUE(node.waitForLevels(0x351, {1, 2, 3}, 5s)) << node.log();
    EXPECT_TRUE(node.waitForLevels(0x352, {9, 8, 7, 255}, 5s)) << node.log();

    // ArtDmx goes to the node's own address, as to a node found by polling.
    const auto dmx = atNode.waitFor([](const Datagram& d) { return isArtnet(d, ArtDmxOp); }, 5s);
    ASSERT_TRUE(dmx);
    EXPECT_EQ(dmx->destination, network_.nodeSide().address);
}

TEST_F(Harness, LinkDownAddressGoneAndSecondLinkChangeWhatArrives)
{
    PacketCapture atNode;
    std::string error;
    ASSERT_TRUE(atNode.start(network_.nodeSide().ns, network_.nodeSide().interface, error)) << error;
    ASSERT_TRUE(sendDatagram(network_.bridgeSide().ns, network_.nodeSide().address, 9999, error)) << error;
    const auto first = atNode.waitFor(harnessDatagram, 2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source, network_.bridgeSide().address);
    EXPECT_EQ(first->destination, network_.nodeSide().address);

    ASSERT_TRUE(network_.setLinkUp(network_.nodeSide(), false, error)) << error;
    sendDatagram(network_.bridgeSide().ns, network_.nodeSide().address, 9999, error);
    EXPECT_FALSE(atNode.waitFor(harnessDatagram, 300ms)) << "through a link that is down";
    ASSERT_TRUE(network_.setLinkUp(network_.nodeSide(), true, error)) << error;
    ASSERT_TRUE(sendDatagram(network_.bridgeSide().ns, network_.nodeSide().address, 9999, error)) << error;
    EXPECT_TRUE(atNode.waitFor(harnessDatagram, 2s));

    // Without its address the bridge side has no route to the node side.
    ASSERT_TRUE(network_.setBridgeAddress(false, error)) << error;
    EXPECT_FALSE(sendDatagram(network_.bridgeSide().ns, network_.nodeSide().address, 9999, error));
    ASSERT_TRUE(network_.setBridgeAddress(true, error)) << error;
    EXPECT_TRUE(sendDatagram(network_.bridgeSide().ns, network_.broadcastAddress(), 9999, error)) << error;
    const auto broadcast = atNode.waitFor(harnessDatagram, 2s);
    ASSERT_TRUE(broadcast) << "the address is back with its broadcast address";
    EXPECT_EQ(broadcast->destination, network_.broadcastAddress());

    // A link made while the namespaces are in use.
    ASSERT_TRUE(network_.addSecondLink(error)) << error;
    PacketCapture atSecondNode;
    ASSERT_TRUE(atSecondNode.start(network_.nodeSide(1).ns, network_.nodeSide(1).interface, error)) << error;
    ASSERT_TRUE(sendDatagram(network_.bridgeSide(1).ns, network_.nodeSide(1).address, 9999, error)) << error;
    const auto second = atSecondNode.waitFor(harnessDatagram, 2s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->source, network_.bridgeSide(1).address);
}

// Two networks between the same namespaces, each with a capture of its own: each carries only
// what is sent into it, to its own broadcast address too, and with one bridge side's interface
// down, sends into it fail while the other network carries on.
TEST_F(Harness, TwoNetworksCarryTheirOwnAndOneGoesOnWhileTheOtherIsDown)
{
    std::string error;
    ASSERT_TRUE(network_.addSecondLink(error)) << error;
    EXPECT_EQ(network_.bridgeSide(1).ns, network_.bridgeSide(0).ns);
    EXPECT_EQ(network_.nodeSide(1).ns, network_.nodeSide(0).ns);
    std::array<PacketCapture, 2> atNode;
    for (const int link : {0, 1})
        ASSERT_TRUE(atNode[link].start(network_.nodeSide(link).ns, network_.nodeSide(link).interface, error)) << error;
    const std::string& ns = network_.bridgeSide().ns;
    for (const int link : {0, 1}) {
        ASSERT_TRUE(sendDatagram(ns, network_.nodeSide(link).address, 9999, error)) << error;
        ASSERT_TRUE(sendDatagram(ns, network_.broadcastAddress(link), 9999, error)) << error;
    }
    std::this_thread::sleep_for(100ms);
    for (const int link : {0, 1}) {
        std::set<std::string> destinations;
        for (const Datagram& datagram : atNode[link].take()) {
            if (!harnessDatagram(datagram))
                continue;
            EXPECT_EQ(datagram.source, network_.bridgeSide(link).address);
            destinations.insert(datagram.destination);
        }
        EXPECT_EQ(destinations, (std::set<std::string>{network_.nodeSide(link).address, network_.broadcastAddress(link)}))
            << "link " << link;
    }

    ASSERT_TRUE(network_.setLinkUp(network_.bridgeSide(0), false, error)) << error;
    EXPECT_FALSE(sendDatagram(ns, network_.nodeSide(0).address, 9999, error)) << "into an interface that is down";
    ASSERT_TRUE(sendDatagram(ns, network_.nodeSide(1).address, 9999, error)) << error;
    EXPECT_TRUE(atNode[1].waitFor(harnessDatagram, 2s));
    ASSERT_TRUE(network_.setLinkUp(network_.bridgeSide(0), true, error)) << error;
    ASSERT_TRUE(sendDatagram(ns, network_.nodeSide(0).address, 9999, error)) << error;
    EXPECT_TRUE(atNode[0].waitFor(harnessDatagram, 2s)) << "once the interface is up again";
}

// A captured datagram carries the IP header's time to live and the kernel's stamp of its arrival.
TEST_F(Harness, CaptureGivesEachDatagramItsTtlAndArrivalTime)
{
    PacketCapture atNode;
    std::string error;
    ASSERT_TRUE(atNode.start(network_.nodeSide().ns, network_.nodeSide().interface, error)) << error;
    const std::string& ns = network_.bridgeSide().ns;
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(sendDatagram(ns, network_.nodeSide().address, 9999, error)) << error;
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(sendDatagram(ns, network_.nodeSide().address, 9999, error, 5)) << error;
    ASSERT_TRUE(sendDatagram(ns, sacnGroup(9), 9999, error, 7, network_.bridgeSide().address)) << error;
    std::this_thread::sleep_for(100ms);
    const auto after = std::chrono::system_clock::now();

    const std::vector<Datagram> datagrams = atNode.take();
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0].ttl, 64) << "a namespace's default";
    EXPECT_EQ(datagrams[1].ttl, 5);
    EXPECT_EQ(datagrams[2].ttl, 7);
    EXPECT_EQ(datagrams[2].destination, "239.255.0.9");
    for (const Datagram& datagram : datagrams) {
        EXPECT_GE(datagram.arrivedAt, before);
        EXPECT_LE(datagram.arrivedAt, after);
    }
    EXPECT_GE(datagrams[1].arrivedAt - datagrams[0].arrivedAt, 20ms);
    EXPECT_LE(datagrams[1].arrivedAt, datagrams[2].arrivedAt);
}

TEST(TestNetworkCleanup, RemovesItsNamespacesAndWhatRunsInThemAndLeftoversOfDeadRuns)
{
    if (const std::string reason = TestNetwork::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // What a killed test run left: a namespace and a folder named after its (now unused) id.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string leftover = runPrefix(gone) + "0-bridge";
    ASSERT_EQ(runner::runTool({"ip", "netns", "add", leftover}).exitCode, 0);
    const auto leftoverFolder = std::filesystem::temp_directory_path() / (runPrefix(gone) + "olad-test");
    std::filesystem::create_directory(leftoverFolder);

    std::string bridgeNs;
    std::unique_ptr<runner::ChildProcess> sleeper;
    {
        TestNetwork network;
        std::string error;
        ASSERT_TRUE(network.create(error)) << error;
        EXPECT_FALSE(std::filesystem::exists("/run/netns/" + leftover));
        EXPECT_FALSE(std::filesystem::exists(leftoverFolder));
        bridgeNs = network.bridgeSide().ns;
        EXPECT_TRUE(std::filesystem::exists("/run/netns/" + bridgeNs));
        sleeper = network.start(bridgeNs, {"sleep", "60"}, {}, error);
        ASSERT_TRUE(sleeper) << error;
    }
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + bridgeNs));
    const runner::ProcessEnd end = sleeper->wait(5s);
    EXPECT_FALSE(end.timedOut) << "what ran in the namespace was ended with it";
}
