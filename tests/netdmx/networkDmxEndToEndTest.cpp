// The Linux program's network DMX outputs end to end against olad: the cases both programs pass
// (networkDmxSharedCases.cpp), and those about the network changing under the running program,
// the show player's first frame and a held input, Art-Net without discovery, and Art-Net's port
// held by another program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>

#include "inNamespace.h"
#include "netdmx/sacnPacket.h"
#include "networkDmxSharedCases.h"
#include "output/runPreviewReader.h"

using namespace std::chrono_literals;

namespace netdmxTest {

INSTANTIATE_TEST_SUITE_P(Linux, SacnLevels, ::testing::ValuesIn(sacnCases(Program::Linux)), SacnLevels::name);
INSTANTIATE_TEST_SUITE_P(Linux, NetworkDmxOf, ::testing::Values(Program::Linux), NetworkDmxOf::name);

namespace {

// Whether previewReader --dump shows `frame` in both regions within `timeout`.
::testing::AssertionResult regionsShow(const Frame& frame, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto levels = [&](int universe) {
        const std::vector<std::uint8_t> bytes = frame.universe(universe);
        return std::vector<int>(bytes.begin(), bytes.end());
    };
    for (;;) {
        const runner::ToolRun reader = runPreviewReader("--dump");
        if (reader.exitCode == 0 && dumpedLevels(reader.output, 1) == levels(1) &&
            dumpedLevels(reader.output, 2) == levels(2))
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure() << "previewReader --dump printed at last:\n" << reader.output;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace

TEST_F(NetworkDmx, SacnGoesOnAfterTheNodesLinkWasDownAndTheTickKeepsItsPaceMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface}));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(10)));
    ASSERT_TRUE(oladShows(Frame::filled(10)));

    std::string error;
    ASSERT_TRUE(network_.setNodeLinkUp(false, error)) << error;
    // The change goes out at once and again in the passes after it, into a link without carrier;
    // the tick that took the frame does not wait for the network.
    const Frame whileDown = Frame::with({{1, 77}, {1024, 78}});
    ASSERT_NO_FATAL_FAILURE(sendFrame(whileDown));
    EXPECT_TRUE(regionsShow(whileDown, 1s));
    std::this_thread::sleep_for(1s);  // and a keep-alive
    ASSERT_TRUE(network_.setNodeLinkUp(true, error)) << error;

    const Frame after = Frame::filled(30);
    ASSERT_NO_FATAL_FAILURE(sendFrame(after));
    EXPECT_TRUE(oladShows(after));
    // Linux takes datagrams for a link without carrier and drops them there: no send failed.
    EXPECT_EQ(linesWith("sACN: sending fails"), std::vector<std::string>{});
}

TEST_F(NetworkDmx, SacnSaysOnceThatSendsFailWithoutItsAddressAndOnceThatTheyWorkWhenItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface}));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(10)));
    ASSERT_TRUE(oladShows(Frame::filled(10)));

    std::string error;
    ASSERT_TRUE(network_.setBridgeAddress(false, error)) << error;
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(11)));  // a change: sent at once
    EXPECT_TRUE(printsLine({"sACN: sending fails (", "); the output goes on by itself once it works"}, 3s));
    std::this_thread::sleep_for(1s);  // more failed sends: the change's repeats and a keep-alive
    ASSERT_TRUE(network_.setBridgeAddress(true, error)) << error;

    const Frame back = Frame::filled(12);
    ASSERT_NO_FATAL_FAILURE(sendFrame(back));
    EXPECT_TRUE(printsLine({"sACN: sending works again"}, 3s));
    EXPECT_TRUE(oladShows(back));
    EXPECT_EQ(linesWith("sACN: sending fails").size(), 1u) << bridgeOutput();
    EXPECT_EQ(linesWith("sACN: sending works again").size(), 1u) << bridgeOutput();
}

TEST_F(NetworkDmx, SacnStartsWithinTwoSecondsOfItsInterfaceAppearing)
{
    const LinkEnd& late = network_.lateBridgeSide();
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", late.interface}));
    EXPECT_TRUE(printsLine({"Network DMX: waiting for the interface " + late.interface +
                            " to appear; the output starts once it is there"},
                           5s));
    EXPECT_EQ(linesWith("sACN: universes"), std::vector<std::string>{});

    // Right after the look that found nothing and said so: the longest wait for the next look.
    std::string error;
    ASSERT_TRUE(network_.addLateLink(error)) << error;
    EXPECT_TRUE(
        printsLine({"sACN: universes 1 and 2, multicast on " + late.interface + " (" + late.address + ")"}, 2s));
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}, network_.lateNodeSide()));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::distinct()));
    EXPECT_TRUE(oladShows(Frame::distinct()));
}

TEST_F(NetworkDmx, SacnEndsItsStreamsOnTheAddressItLeavesWhenItsInterfaceChanges)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface}));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(20)));
    ASSERT_TRUE(oladShows(Frame::filled(20)));
    atNode_.take();

    // The same address in another subnet: the output moves, and the old socket still works.
    std::string error;
    ASSERT_TRUE(network_.setBridgePrefix(25, error)) << error;
    EXPECT_TRUE(printsLine({"Network DMX: " + bridgeSide().interface + " has the address " + bridgeSide().address +
                            " now; the output moves to it"},
                           7s));
    std::this_thread::sleep_for(200ms);
    std::map<std::uint16_t, int> terminated;
    std::map<std::uint16_t, int> dataAfterEnd;
    for (const Datagram& datagram : atNode_.take()) {
        const auto data = sacnDataIn(datagram);
        if (!data)
            continue;
        if ((datagram.payload[112] & 0x40) != 0)
            ++terminated[data->universe];
        else if (terminated[data->universe] == 3)
            ++dataAfterEnd[data->universe];
    }
    EXPECT_EQ(terminated, (std::map<std::uint16_t, int>{{1, 3}, {2, 3}}));
    EXPECT_EQ(dataAfterEnd.size(), 2u) << "the streams start again from the new socket";
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(21)));
    EXPECT_TRUE(oladShows(Frame::filled(21)));
}

TEST_F(NetworkDmx, TheShowPlayersFirstFrameIsTheFirstDataOladSees)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface}));
    EXPECT_TRUE(printsLine({"sACN: universes 1 and 2, multicast on "}, 5s));
    std::this_thread::sleep_for(2s);  // past two keep-alives and a discovery, were they due
    for (const std::uint16_t universe : {1, 2}) {
        const auto held = olad_->levels(universe);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->empty()) << "olad holds data of universe " << universe << " before the first frame";
    }
    for (const Datagram& datagram : atNode_.take())
        EXPECT_NE(datagram.destinationPort, 5568) << "from " << datagram.source << " to " << datagram.destination;

    const Frame first = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(first));
    EXPECT_TRUE(oladShows(first));
    std::optional<Datagram> firstData = atNode_.waitFor([](const Datagram& d) { return sacnDataIn(d).has_value(); }, 1s);
    ASSERT_TRUE(firstData);
    EXPECT_EQ(sacnDataIn(*firstData)->levels, first.universe(sacnDataIn(*firstData)->universe));
}

TEST_F(NetworkDmx, AHeldInputReleasesOladsUniverseAboutTwoSecondsAfterTheLastFrameAndTheNextTakesItBack)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface, "--network-hold", "2"}));
    // A console at a lower priority on universe 1 (and 2), which olad follows once the bridge's
    // streams have ended.
    std::atomic<bool> consoleOn{true};
    std::thread console([&] {
        std::string error;
        const Socket socket{socketInNamespace(bridgeSide().ns, AF_INET, SOCK_DGRAM, 0, error)};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(5568);
        inet_pton(AF_INET, nodeSide().address.c_str(), &to.sin_addr);
        netdmx::SacnDataHeader header;
        header.cid = {0xC0, 0x4E, 0x50, 0x1E};
        header.sourceName = "Console";
        header.priority = 50;
        netdmx::Levels levels;
        levels.fill(7);
        for (int i = 0; consoleOn && i < 200; ++i) {
            for (const std::uint16_t universe : {1, 2}) {
                header.universe = universe;
                header.sequence = static_cast<std::uint8_t>(i);
                const netdmx::SacnDataPacket packet = netdmx::EncodeSacnData(header, levels);
                sendto(socket.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    const Frame frame = Frame::filled(40);
    const auto lastFrame = std::chrono::steady_clock::now();  // it arrives after this
    ASSERT_NO_FATAL_FAILURE(sendFrame(frame));
    EXPECT_TRUE(oladShows(frame));

    EXPECT_TRUE(oladShows(Frame::filled(7), 4s)) << "the console's levels once the bridge's streams end";
    const auto released = std::chrono::steady_clock::now();
    EXPECT_GE(released - lastFrame, 2s);
    EXPECT_LT(released - lastFrame, 3s);
    EXPECT_TRUE(printsLine({"Network DMX: no frame from the show player for 2 s; the network outputs stop until "
                            "frames arrive again"},
                           1s));
    std::map<std::uint16_t, int> terminated;
    for (const Datagram& datagram : atNode_.take())
        if (const auto data = sacnDataIn(datagram); data && datagram.source == bridgeSide().address)
            terminated[data->universe] += (datagram.payload[112] & 0x40) != 0 ? 1 : 0;
    EXPECT_EQ(terminated, (std::map<std::uint16_t, int>{{1, 3}, {2, 3}}));

    const Frame next = Frame::filled(41);
    ASSERT_NO_FATAL_FAILURE(sendFrame(next));
    EXPECT_TRUE(printsLine({"Network DMX: frames arrive again; the network outputs send once more"}, 2s));
    EXPECT_TRUE(oladShows(next));
    consoleOn = false;
    console.join();
}

// Art-Net to the nodes given, or to the subnet's broadcast address: no discovery.
struct ArtnetCase {
    std::string name;
    bool broadcast;
};
void PrintTo(const ArtnetCase& artnet, std::ostream* out) { *out << artnet.name; }

class ArtnetWithoutDiscovery : public NetworkDmx, public ::testing::WithParamInterface<ArtnetCase> {};

TEST_P(ArtnetWithoutDiscovery, PollsWhereItSendsAndItsUniversesReachOlad)
{
    const bool broadcast = GetParam().broadcast;
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Artnet, {0x351, 0x352}));  // net 3, sub-net 5
    const std::string to = broadcast ? network_.broadcastAddress() : nodeSide().address;
    std::vector<std::string> arguments{"--artnet", "--artnet-universes", "849,850", "--interface",
                                       bridgeSide().address};
    if (broadcast)
        arguments.push_back("--artnet-broadcast");
    else
        arguments.insert(arguments.end(), {"--artnet-unicast", to});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startBridge(arguments));
    EXPECT_TRUE(printsLine({"Art-Net: Port-Addresses 849 and 850, " +
                            (broadcast ? "broadcast to " + to
                                       : "unicast to " + to + " from " + bridgeSide().interface + " (" +
                                             bridgeSide().address + ")")},
                           5s));
    const Frame distinct = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(distinct));
    EXPECT_TRUE(oladShows(distinct));

    // olad answers the polls: by unicast, the node given; by broadcast, a node of the subnet.
    EXPECT_TRUE(printsLine({"Art-Net: node " + nodeSide().address + " \"", "\" found, Port-Address"}, 4s));

    // Watched from the start until a second poll, which is due within 3 s of the first: the
    // first leaves once the program has started, which may take a while on a busy machine.
    int dmx = 0;
    int polls = 0;
    std::set<std::string> strays;
    while (polls < 2 && std::chrono::steady_clock::now() < started + 10s) {
        std::this_thread::sleep_for(100ms);
        for (const Datagram& datagram : atNode_.take()) {
            if (datagram.source != bridgeSide().address)
                continue;
            const bool poll = isArtnet(datagram, ArtPollOp);
            if (!poll && !isArtnet(datagram, ArtDmxOp))
                continue;
            ++(poll ? polls : dmx);
            if (datagram.destination != to)
                strays.insert((poll ? "ArtPoll to " : "ArtDmx to ") + datagram.destination);
        }
    }
    EXPECT_GT(dmx, 0);
    EXPECT_GE(polls, 2);
    EXPECT_TRUE(strays.empty()) << listed(strays);
}

INSTANTIATE_TEST_SUITE_P(Linux, ArtnetWithoutDiscovery,
                         ::testing::Values(ArtnetCase{"Unicast", false}, ArtnetCase{"Broadcast", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NetworkDmx, ArtnetStartsWithItsPortHeldElsewhereAndSendsToTheNodesGiven)
{
    // Another program's socket on Art-Net's port of every address, without address reuse.
    std::string error;
    const Socket holder{socketInNamespace(bridgeSide().ns, AF_INET, SOCK_DGRAM, 0, error)};
    ASSERT_GE(holder.fd, 0) << error;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(6454);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);

    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Artnet, {0, 1}));
    ASSERT_NO_FATAL_FAILURE(
        startBridge({"--artnet", "--artnet-unicast", nodeSide().address, "--interface", bridgeSide().interface}));
    EXPECT_TRUE(printsLine(
        {"Art-Net: UDP port 6454 cannot be bound (", "); node discovery and answers to polls stay off"}, 5s));
    EXPECT_TRUE(printsLine({"Art-Net: Port-Addresses 0 and 1, unicast to " + nodeSide().address + " from " +
                            bridgeSide().interface + " (" + bridgeSide().address + ")"},
                           5s));
    const Frame distinct = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(distinct));
    EXPECT_TRUE(oladShows(distinct));
}

}  // namespace netdmxTest
