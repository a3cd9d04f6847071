// The network DMX outputs end to end, the cases that both programs pass: sACN by multicast and by
// unicast, a frame with a wrong checksum, Art-Net's discovery of olad.
#include "networkDmxSharedCases.h"

#include <algorithm>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include "frameMessage.h"
#include "inNamespace.h"

using namespace std::chrono_literals;

namespace netdmxTest {

namespace {

std::string pairText(const std::array<std::uint16_t, 2>& numbers)
{
    return std::to_string(numbers[0]) + " and " + std::to_string(numbers[1]);
}

}  // namespace

std::vector<SacnCase> sacnCases(Program program)
{
    return {
        {program, "MulticastDefaultUniverses", {1, 2}, false},
        {program, "MulticastUniverses7And8", {7, 8}, false},
        {program, "UnicastUniverses7And8", {7, 8}, true},
    };
}

TEST_P(SacnLevels, FramesReachOladWithTheSameLevels)
{
    const SacnCase& sacn = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, sacn.universes));
    std::vector<std::string> arguments{"--sacn", "--interface", bridgeInterface()};
    if (sacn.universes != std::array<std::uint16_t, 2>{1, 2}) {
        const std::string numbers = std::to_string(sacn.universes[0]) + "," + std::to_string(sacn.universes[1]);
        arguments.insert(arguments.end(), {"--sacn-universes", numbers});
    }
    if (sacn.unicast)
        arguments.insert(arguments.end(), {"--sacn-unicast", nodeSide().address});
    ASSERT_NO_FATAL_FAILURE(startBridge(arguments));
    // Named by its address or by its name, the interface shows as "veth-bridge (198.18.x.1)": on
    // Windows the name is what Wine gives the adapter.
    const std::string how = sacn.unicast ? "unicast to " + nodeSide().address + " from " : "multicast on ";
    EXPECT_TRUE(printsLine({"sACN: universes " + pairText(sacn.universes) + ", " + how + bridgeSide().interface + " (" +
                            bridgeSide().address + "), priority 100"},
                           5s));

    const Frame distinct = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(distinct));
    EXPECT_TRUE(oladShows(distinct));
    const Frame next = Frame::filled(42);
    ASSERT_NO_FATAL_FAILURE(sendFrame(next));
    EXPECT_TRUE(oladShows(next));

    // Each universe to its own group, or to olad's address alone; universe discovery only by
    // multicast.
    std::array<int, 2> dataPackets{};
    std::set<std::string> strays;
    for (const Datagram& datagram : atNode_.take()) {
        if (datagram.destinationPort != 5568)
            continue;
        const auto data = sacnDataIn(datagram);
        std::string wanted;  // where this datagram belongs
        if (!data) {
            wanted = sacn.unicast ? "nowhere (discovery by unicast)" : "239.255.250.214";
        } else if (const auto u = std::find(sacn.universes.begin(), sacn.universes.end(), data->universe);
                   u != sacn.universes.end()) {
            wanted = sacn.unicast ? nodeSide().address : sacnGroup(data->universe);
            ++dataPackets[static_cast<std::size_t>(u - sacn.universes.begin())];
        } else {
            wanted = "nowhere (not one of its universes)";
        }
        const std::string what = data ? "universe " + std::to_string(data->universe) : "discovery";
        if (datagram.source != bridgeSide().address || datagram.destination != wanted)
            strays.insert(what + " from " + datagram.source + " to " + datagram.destination);
    }
    EXPECT_GT(dataPackets[0], 0);
    EXPECT_GT(dataPackets[1], 0);
    EXPECT_TRUE(strays.empty()) << "sACN datagrams that went astray: " << listed(strays);
}

TEST_P(NetworkDmxOf, FrameWithWrongChecksumNeverReachesOlad)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeInterface()}));
    const Frame before = Frame::filled(10);
    ASSERT_NO_FATAL_FAILURE(sendFrame(before));
    ASSERT_TRUE(oladShows(before));

    const runner::ToolRun bad = sendFrames({"--all", "200", "--wrong-checksum", "--count", "25", "--rate", "50"});
    EXPECT_EQ(bad.exitCode, 0) << "bad frames are acknowledged like any other:\n" << bad.output;
    // Half a second after them, well beyond the ticks that took them and the passes after those,
    // olad still holds the good levels.
    const auto until = std::chrono::steady_clock::now() + 500ms;
    int looks = 0;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(oladShows(before, 0ms)) << "after " << looks << " looks";
        ++looks;
        std::this_thread::sleep_for(20ms);
    }
    const Frame after = Frame::filled(20);
    ASSERT_NO_FATAL_FAILURE(sendFrame(after));
    EXPECT_TRUE(oladShows(after));

    // Nor did a single datagram on the link carry them.
    int dataPackets = 0;
    int badPackets = 0;
    for (const Datagram& datagram : atNode_.take()) {
        if (const auto data = sacnDataIn(datagram)) {
            ++dataPackets;
            badPackets += std::count(data->levels.begin(), data->levels.end(), 200) > 0;
        }
    }
    EXPECT_GT(dataPackets, 0);
    EXPECT_EQ(badPackets, 0);
}

TEST_P(NetworkDmxOf, ArtnetFindsOladAndSendsItsUniversesToItAlone)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Artnet, {0, 1}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--artnet", "--interface", bridgeInterface()}));
    EXPECT_TRUE(
        printsLine({"Art-Net: Port-Addresses 0 and 1, to the nodes that answer on " + network_.broadcastAddress()}, 5s));
    const std::string found = "Art-Net: node " + nodeSide().address + " \"olad node\" found, Port-Address ";
    EXPECT_TRUE(printsLine({found + "0"}, 5s));
    EXPECT_TRUE(printsLine({found + "1"}, 5s));

    const Frame distinct = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(distinct));
    EXPECT_TRUE(oladShows(distinct));

    // ArtDmx only to olad's own address; the polls to the subnet's broadcast address.
    int dmx = 0;
    int polls = 0;
    std::set<std::string> strays;
    for (const Datagram& datagram : atNode_.take()) {
        if (datagram.source != bridgeSide().address)
            continue;
        if (isArtnet(datagram, ArtDmxOp)) {
            ++dmx;
            if (datagram.destination != nodeSide().address)
                strays.insert("ArtDmx to " + datagram.destination);
        } else if (isArtnet(datagram, ArtPollOp)) {
            ++polls;
            if (datagram.destination != network_.broadcastAddress())
                strays.insert("ArtPoll to " + datagram.destination);
        }
    }
    EXPECT_GT(dmx, 0);
    EXPECT_GT(polls, 0);
    EXPECT_TRUE(strays.empty()) << listed(strays);
}

// A show player whose link vanishes without closing its connection (power lost, cable pulled):
// the bridge's keep-alive probes go unanswered, and its side of the connection is ended within
// seconds, so that the place it held among the ten is free again.
TEST_P(NetworkDmxOf, ConnectionOfASenderThatVanishedIsEndedWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(startBridge({}));
    std::string error;
    const Socket player{socketInNamespace(nodeSide().ns, AF_INET, SOCK_STREAM, 0, error)};
    ASSERT_GE(player.fd, 0) << error;
    sockaddr_in bridge{};
    bridge.sin_family = AF_INET;
    bridge.sin_port = htons(20000);
    inet_pton(AF_INET, bridgeSide().address.c_str(), &bridge.sin_addr);
    ASSERT_EQ(connect(player.fd, reinterpret_cast<sockaddr*>(&bridge), sizeof bridge), 0);
    const std::vector<std::uint8_t> message = sender::tcpMessage(sender::finishFrame(std::vector<std::uint8_t>(1024, 9), false));
    ASSERT_EQ(send(player.fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    pollfd answer{player.fd, POLLIN, 0};
    std::uint8_t ack = 0;
    ASSERT_TRUE(poll(&answer, 1, 5000) == 1 && recv(player.fd, &ack, 1, 0) == 1) << "the bridge served the player";

    const auto connectionsOfTheBridge = [&] {
        const runner::ToolRun table =
            network_.run(bridgeSide().ns, {"ss", "-Htn", "state", "established", "( sport = :20000 )"});
        return std::count(table.output.begin(), table.output.end(), '\n');
    };
    ASSERT_EQ(connectionsOfTheBridge(), 1);
    ASSERT_TRUE(network_.setLinkUp(nodeSide(), false, error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (connectionsOfTheBridge() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(250ms);
    EXPECT_EQ(connectionsOfTheBridge(), 0) << "the vanished player's connection is still open after 30 s";
}

}  // namespace netdmxTest
