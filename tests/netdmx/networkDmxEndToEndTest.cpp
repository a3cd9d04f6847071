// The Linux program's network DMX outputs end to end against olad: the cases both programs pass
// (networkDmxSharedCases.cpp), and those about the network changing under the running program,
// the show player's first frame and a held input, Art-Net without discovery, and Art-Net's port
// held by another program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "httpGet.h"
#include "inNamespace.h"
#include "networkDmxSharedCases.h"
#include "showPlayersCases.h"
#include "otherSender.h"
#include "output/runPreviewReader.h"
#include "strictDecoder.h"

using namespace std::chrono_literals;

namespace netdmxTest {

INSTANTIATE_TEST_SUITE_P(Linux, SacnLevels, ::testing::ValuesIn(sacnCases(Program::Linux)), SacnLevels::name);
INSTANTIATE_TEST_SUITE_P(Linux, SacnTtl, ::testing::ValuesIn(sacnTtlCases(Program::Linux)), SacnTtl::name);
INSTANTIATE_TEST_SUITE_P(Linux, SacnSync, ::testing::ValuesIn(sacnSyncCases(Program::Linux)), SacnSync::name);
INSTANTIATE_TEST_SUITE_P(Linux, NetworkDmxOf, ::testing::Values(Program::Linux), NetworkDmxOf::name);
INSTANTIATE_TEST_SUITE_P(Linux, ShowPlayersInTheNetwork, ::testing::Values(Program::Linux),
                         ShowPlayersInTheNetwork::name);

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
    ASSERT_TRUE(network_.setLinkUp(nodeSide(), false, error)) << error;
    // The change goes out at once and again in the passes after it, into a link without carrier;
    // the tick that took the frame does not wait for the network.
    const Frame whileDown = Frame::with({{1, 77}, {1024, 78}});
    ASSERT_NO_FATAL_FAILURE(sendFrame(whileDown));
    EXPECT_TRUE(regionsShow(whileDown, 1s));
    std::this_thread::sleep_for(1s);  // and a keep-alive
    ASSERT_TRUE(network_.setLinkUp(nodeSide(), true, error)) << error;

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
    const LinkEnd& late = bridgeSide(1);
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", late.interface}));
    EXPECT_TRUE(printsLine({"Network DMX: waiting for the interface " + late.interface +
                            " to appear; the output starts once it is there"},
                           5s));
    EXPECT_EQ(linesWith("sACN: universes"), std::vector<std::string>{});

    // Right after the look that found nothing and said so: the longest wait for the next look.
    ASSERT_NO_FATAL_FAILURE(addSecondNetwork());
    EXPECT_TRUE(
        printsLine({"sACN: universes 1 and 2, multicast on " + late.interface + " (" + late.address + ")"}, 2s));
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}, nodeSide(1)));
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
        if (data->streamTerminated)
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
    OtherSender console;
    std::string error;
    ASSERT_TRUE(console.start({Protocol::Sacn, bridgeSide().ns, bridgeSide().address, nodeSide().address, {1, 2}, 7, 50},
                              error))
        << error;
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
            terminated[data->universe] += data->streamTerminated ? 1 : 0;
    EXPECT_EQ(terminated, (std::map<std::uint16_t, int>{{1, 3}, {2, 3}}));

    const Frame next = Frame::filled(41);
    ASSERT_NO_FATAL_FAILURE(sendFrame(next));
    EXPECT_TRUE(printsLine({"Network DMX: frames arrive again; the network outputs send once more"}, 2s));
    EXPECT_TRUE(oladShows(next));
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

    // olad answers the polls, with replies that it broadcasts (nodes made to Art-Net 4 reply by
    // unicast): polled by unicast, the node given; by broadcast, a node of the subnet.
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

// --sacn-channels 1:1-200,301-310 at priority 150: universe 1's data goes with companions of
// start code 0xDD, 150 for the channels claimed and 0 for the rest, on a schedule of their own:
// about one a second while the levels stay; universe 2, which claims all its channels, has none.
// olad, which takes start code 0 alone (and so cannot tell), still gets every frame: the levels of
// the channels claimed, and 0 for the others, which the bridge leaves to other sources.
TEST_F(NetworkDmx, SacnClaimsItsChannelsWithPerChannelPrioritiesAndOladStillGetsEveryFrame)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface, "--sacn-priority", "150",
                                         "--sacn-channels", "1:1-200,301-310"}));
    const Frame frames[] = {Frame::distinct(), Frame::filled(42), Frame::with({{2, 9}, {305, 4}, {600, 3}})};
    for (const Frame& frame : frames) {
        ASSERT_NO_FATAL_FAILURE(sendFrame(frame));
        EXPECT_TRUE(oladShows(frame.claimedOnly(1, {{1, 200}, {301, 310}})));
    }

    const std::vector<Datagram> datagrams = atNode_.takeUntil(
        [](const std::vector<Datagram>& taken) {
            return std::any_of(taken.begin(), taken.end(), [](const Datagram& d) { return sacnDataIn(d, 0xDD); });
        },
        3s);
    std::vector<std::uint8_t> claimed(512, 0);
    std::fill(claimed.begin(), claimed.begin() + 200, 150);
    std::fill(claimed.begin() + 300, claimed.begin() + 310, 150);
    std::map<std::uint16_t, int> companions;
    for (const Datagram& datagram : datagrams) {
        const auto priorities = sacnDataIn(datagram, 0xDD);
        if (!priorities)
            continue;
        ++companions[priorities->universe];
        EXPECT_EQ(datagram.destination, sacnGroup(priorities->universe));
        EXPECT_EQ(priorities->levels, claimed) << "universe " << priorities->universe;
    }
    EXPECT_GE(companions[1], 1) << "no 0xDD packet of universe 1 arrived";
    EXPECT_EQ(companions[2], 0) << "universe 2 claims every channel: it needs no 0xDD packets";

    // While levels change 30 times a second, and then while they stay: the 0xDD packets by the
    // book, never more than a few a second, about one a second once the repeats are over.
    atNode_.take();
    const runner::ToolRun changing = sendFrames({"--ramp", "--rate", "30", "--duration", "2"});
    ASSERT_EQ(changing.exitCode, 0) << changing.output;
    const auto steadyFrom = std::chrono::system_clock::now() + 500ms;  // past the last change's repeats
    std::this_thread::sleep_for(3500ms);
    std::vector<std::chrono::system_clock::time_point> changingAt;
    std::vector<std::chrono::system_clock::time_point> steadyAt;
    std::set<std::string> wrong;
    for (const Datagram& datagram : atNode_.take()) {
        const strict::Decoded decoded = strict::Decode(datagram.destinationPort, datagram.payload);
        for (const std::string& fault : decoded.faults)
            wrong.insert(fault);
        const auto* data = std::get_if<strict::E131Data>(&decoded.packet);
        if (!data || data->startCode != 0xDD || data->universe != 1)
            continue;
        (datagram.arrivedAt < steadyFrom ? changingAt : steadyAt).push_back(datagram.arrivedAt);
    }
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
    EXPECT_LE(changingAt.size(), 6u) << "0xDD packets in the 2.5 s of changing levels";
    EXPECT_GE(steadyAt.size(), 2u) << "kept alive while the levels stay";
    EXPECT_LE(steadyAt.size(), 5u) << "0xDD packets in the 3 s of steady levels";
}

// Another sender of one of the bridge's universes on the network, from the node side to where the
// bridge's own output goes: one line when it starts, none while it goes on. An sACN source (a CID
// of its own, to universe 1's group) also gives one line once it has been silent for 2.5 s; an
// Art-Net controller (ArtDmx of Port-Address 0 to the subnet's broadcast address) would take
// 10 s, which this case leaves to the watch table's own test.
class OtherSource : public NetworkDmx, public ::testing::WithParamInterface<Protocol> {};
void PrintTo(Protocol protocol, std::ostream* out) { *out << (protocol == Protocol::Sacn ? "sACN" : "Art-Net"); }

TEST_P(OtherSource, IsToldOnceWhenItSendsOneOfOurUniversesAndOnceWhenItHasGone)
{
    const bool sacn = GetParam() == Protocol::Sacn;
    ASSERT_NO_FATAL_FAILURE(startBridge({sacn ? "--sacn" : "--artnet", "--interface", bridgeSide().interface}));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(10)));
    const netdmx::Uuid cid{0x07, 0x7E, 0x50, 0x0C};
    OtherSender other;
    std::string error;
    ASSERT_TRUE(other.start({GetParam(), nodeSide().ns, nodeSide().address,
                             sacn ? sacnGroup(1) : network_.broadcastAddress(), {static_cast<std::uint16_t>(sacn ? 1 : 0)}, 5, 120, cid},
                            error))
        << error;
    const std::string source = "\"Other sender of the tests\" (CID " + netdmx::UuidText(cid) + ", priority 120)";
    const std::string appears = sacn ? "sACN: another source sends universe 1 too: " + source
                                     : "Art-Net: another controller sends Port-Address 0 too: " + nodeSide().address;
    EXPECT_TRUE(printsLine({appears}, 3s));
    std::this_thread::sleep_for(1s);  // ten more of its packets
    EXPECT_EQ(linesWith(appears).size(), 1u) << bridgeOutput();
    if (!sacn)
        return;
    other.stop();
    const std::string gone = "sACN: the other source " + source + " has gone from universe 1 (silent for 2.5 s)";
    EXPECT_TRUE(printsLine({gone}, 4s));
    EXPECT_EQ(linesWith(gone).size(), 1u) << bridgeOutput();
}

INSTANTIATE_TEST_SUITE_P(Linux, OtherSource, ::testing::Values(Protocol::Sacn, Protocol::Artnet),
                         [](const auto& info) { return info.param == Protocol::Sacn ? "Sacn" : "Artnet"; });

// Art-Net on two cards with a node on each that answers polls by unicast, as nodes made to
// Art-Net 4 do: each reply reaches the output of the card it was sent to (one socket on Art-Net's
// port for both: with one a card, the system gave a unicast reply to one of them only), so that
// each node is found on its own card and gets its universe there, by unicast.
TEST_F(NetworkDmx, ArtnetOnTwoCardsFindsOnEachTheNodeThatAnswersItsPollsByUnicast)
{
    ASSERT_NO_FATAL_FAILURE(addSecondNetwork());
    UnicastNode nodes[2];
    std::string error;
    for (const int link : {0, 1})
        ASSERT_TRUE(nodes[link].start(nodeSide(link), error)) << error;
    const std::filesystem::path tokenFile =
        std::filesystem::temp_directory_path() / ("lumeto-two-cards-token-" + std::to_string(getpid()));
    std::ofstream(tokenFile) << "a-token-of-the-test-that-nobody-needs-on-loopback\n";
    ASSERT_NO_FATAL_FAILURE(startBridge({"--artnet", "--interface", bridgeSide(0).interface, "--interface",
                                         bridgeSide(1).interface, "--http", "20080", "--http-token-file",
                                         tokenFile.string()}));
    for (const int link : {0, 1})
        EXPECT_TRUE(printsLine({"Art-Net on " + bridgeSide(link).interface + ": node " + nodeSide(link).address +
                                " \"Unicast node\" found, Port-Address 0"},
                               6s))
            << "the bridge printed:\n" << bridgeOutput();
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::distinct()));
    PacketCapture* const captures[] = {&atNode_, &atSecondNode_};
    for (const int link : {0, 1}) {
        const std::vector<Datagram> datagrams = captures[link]->takeUntil(
            [&](const std::vector<Datagram>& taken) {
                return std::any_of(taken.begin(), taken.end(), [&](const Datagram& d) {
                    return artDmxIn(d) && d.destination == nodeSide(link).address;
                });
            },
            3s);
        std::set<std::string> wrong;
        int dmx = 0;
        for (const Datagram& d : datagrams) {
            if (d.source != bridgeSide(link).address)
                continue;
            const strict::Decoded decoded = strict::Decode(d.destinationPort, d.payload);
            for (const std::string& fault : decoded.faults)
                wrong.insert(fault);
            if (const auto* packet = std::get_if<strict::ArtDmx>(&decoded.packet)) {
                ++dmx;
                if (d.destination != nodeSide(link).address || packet->portAddress != 0)
                    wrong.insert("ArtDmx of Port-Address " + std::to_string(packet->portAddress) + " to " + d.destination);
            }
        }
        EXPECT_GT(dmx, 0) << "link " << link;
        EXPECT_TRUE(wrong.empty()) << "link " << link << ": " << listed(wrong);
    }

    // The status page counts each card's own node and packets, universe 1's to its node and none
    // of universe 2, which no node outputs.
    nlohmann::json network;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const auto counted = [&] {
        const std::optional<std::string> body = httpGet(bridgeSide().ns, 20080, "/api/status", 2s, error);
        if (!body)
            return false;
        network = nlohmann::json::parse(*body)["outputs"]["network"];
        return network.size() == 2 && network[0]["universePackets"][0] > 0 && network[1]["universePackets"][0] > 0;
    };
    while (!counted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(network.size(), 2u) << error;
    for (const int link : {0, 1}) {
        EXPECT_EQ(network[link]["interface"], bridgeSide(link).interface);
        EXPECT_EQ(network[link]["nodes"], 1) << network.dump();
        EXPECT_GT(network[link]["universePackets"][0], 0) << network.dump();
        EXPECT_EQ(network[link]["universePackets"][1], 0) << network.dump();
        EXPECT_GT(network[link]["packets"], network[link]["universePackets"][0]) << "its polls too";
    }
    std::filesystem::remove(tokenFile);
}

// The Art-Net input takes its ArtDmx through the Art-Net output's socket on Art-Net's port: a
// second socket there would take the unicast replies of a node from the output (the system gives
// a unicast datagram to one of the sockets bound to its port), which then never finds it. The
// console sends to the bridge's address; of equal priorities (100) its higher levels win.
TEST_F(NetworkDmx, AnArtnetConsoleComesThroughTheArtnetOutputWhichStillFindsANodeThatAnswersByUnicast)
{
    UnicastNode node;
    std::string error;
    ASSERT_TRUE(node.start(nodeSide(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--artnet", "--interface", bridgeSide().interface,
                                         "--artnet-input", "--artnet-input-universes", "5,6"}));
    EXPECT_TRUE(printsLine({"Art-Net: node " + nodeSide().address + " \"Unicast node\" found, Port-Address 0"}, 6s))
        << "the bridge printed:\n" << bridgeOutput();
    const Frame show = Frame::with({{1, 100}, {2, 100}, {3, 100}});
    ASSERT_NO_FATAL_FAILURE(sendFrame(show));
    OtherSender console;
    OtherSenderSettings settings{Protocol::Artnet, nodeSide().ns, nodeSide().address, bridgeSide().address, {5}, 200};
    settings.slots = 2;
    ASSERT_TRUE(console.start(settings, error)) << error;
    const Frame merged = Frame::with({{1, 200}, {2, 200}, {3, 100}});
    EXPECT_TRUE(previewShows(merged, 5s));
    EXPECT_TRUE(oladShows(merged, 5s));
    EXPECT_TRUE(printsLine({"Art-Net input: console " + nodeSide().address + " on Port-Address 5 feeds universe 1"}, 1s));
    EXPECT_TRUE(linesWith("Art-Net: another controller").empty()) << bridgeOutput();
}

// sACN on two cards, the second appearing while the first already sends: it joins the stream
// that runs, so that a receiver that hears both networks (a node on both, bridged VLANs, routed
// multicast) sees one series of sequence numbers of each universe under the bridge's CID, every
// packet twice, and nothing that E1.31's sequence rule would throw away or count as lost.
TEST_F(NetworkDmx, SacnOnTwoCardsSendsOneSeriesOfEachUniverseTheSamePacketOnEach)
{
    ASSERT_NO_FATAL_FAILURE(
        startBridge({"--sacn", "--interface", bridgeSide(0).interface, "--interface", bridgeSide(1).interface}));
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::filled(static_cast<std::uint8_t>(10 + i))));
    ASSERT_NO_FATAL_FAILURE(addSecondNetwork());
    EXPECT_TRUE(printsLine({"sACN: universes 1 and 2, multicast on " + bridgeSide(1).interface}, 3s)) << bridgeOutput();
    atNode_.take();
    atSecondNode_.take();
    const runner::ToolRun sent = sendFrames({"--ramp", "--rate", "30", "--count", "60"});
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    std::this_thread::sleep_for(1500ms);  // the repeats and a keep-alive

    // Both networks' packets as one receiver on both hears them, in the order of their arrival.
    std::vector<Datagram> both = atNode_.take();
    const std::vector<Datagram> second = atSecondNode_.take();
    both.insert(both.end(), second.begin(), second.end());
    std::stable_sort(both.begin(), both.end(),
                     [](const Datagram& a, const Datagram& b) { return a.arrivedAt < b.arrivedAt; });
    strict::SequenceRule rule;
    std::set<std::string> wrong;
    std::map<std::string, std::vector<std::uint8_t>> sequences;  // of universe 1, by link's source
    for (const Datagram& d : both) {
        if (d.destinationPort != 5568)
            continue;
        const strict::Decoded decoded = strict::Decode(d.destinationPort, d.payload);
        for (const std::string& fault : decoded.faults)
            wrong.insert(fault);
        if (const auto* data = std::get_if<strict::E131Data>(&decoded.packet)) {
            rule.data(*data, d.payload);
            if (data->universe == 1)
                sequences[d.source].push_back(data->sequence);
        }
    }
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
    EXPECT_GT(rule.taken(), 60);
    EXPECT_EQ(rule.gaps(), 0);
    EXPECT_EQ(rule.repeats(), 0);
    // The same packets on each, but for one at either end that the two captures took apart.
    std::vector<std::uint8_t>& first = sequences[bridgeSide(0).address];
    std::vector<std::uint8_t>& other = sequences[bridgeSide(1).address];
    ASSERT_GT(first.size(), 40u);
    ASSERT_GT(other.size(), 40u);
    if (first.front() != other.front())
        (static_cast<std::uint8_t>(first.front() - other.front()) < 128 ? other : first).erase(
            (static_cast<std::uint8_t>(first.front() - other.front()) < 128 ? other : first).begin());
    const std::size_t common = std::min(first.size(), other.size()) - 1;
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common)),
              std::vector<std::uint8_t>(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(common)))
        << "the same packets on each";
}

}  // namespace netdmxTest
