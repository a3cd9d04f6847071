// The network output as a whole on the loopback interface: its thread, its sockets and its lines,
// with a test socket on sACN's port as the receiver. It binds sACN's and Art-Net's own ports, so
// it runs alone (SERIAL).
#include "netdmx/networkOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dottedQuad.h"
#include "netdmx/sacnPacket.h"
#include "networkOutputOnLoopback.h"
#include "platform/net/datagram.h"
#include "platform/sys/networkInterfaces.h"
#include "sentDatagrams.h"
#include "support/loopbackPeer.h"

namespace {

using namespace loopbackOutput;

Levels universeOf(const Channels& channels, std::size_t universe)
{
    Levels levels;
    std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(universe * netdmx::UniverseSize), levels.size(),
                levels.begin());
    return levels;
}

// sACN's port on 127.0.0.1, where the output sends by unicast.
class SacnReceiver {
public:
    bool bound() const { return peer_.localPort() == 5568; }

    // The data packets that arrive until `enough` holds for those received so far, or `limit`
    // passes.
    template <typename Enough>
    std::vector<std::vector<std::uint8_t>> receiveUntil(Clock::duration limit, Enough enough)
    {
        std::vector<std::vector<std::uint8_t>> packets;
        const auto until = Clock::now() + limit;
        while (!enough(packets)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left <= 0ms)
                break;
            if (auto datagram = peer_.receive(static_cast<int>(left.count())); datagram && isSacnData(datagram->bytes))
                packets.push_back(std::move(datagram->bytes));
        }
        return packets;
    }
    std::vector<std::vector<std::uint8_t>> receiveFor(Clock::duration time)
    {
        return receiveUntil(time, [](const auto&) { return false; });
    }

private:
    loopback::UdpPeer peer_{5568};
};

// Whether the packets hold universe 1 and universe 2 of `channels`.
bool carry(const std::vector<std::vector<std::uint8_t>>& packets, const Channels& channels)
{
    std::array<bool, 2> seen{};
    for (const auto& p : packets)
        for (std::size_t u = 0; u < 2; ++u)
            seen[u] = seen[u] || (sacnUniverse(p) == u + 1 && sacnLevels(p) == universeOf(channels, u));
    return seen[0] && seen[1];
}

std::string loopbackName()
{
    for (const sys::Ipv4Interface& one : sys::ipv4Interfaces())
        if (one.address == Loopback)
            return one.name;
    return "?";
}

TEST(NetworkOutput, SendsHandedOverLevelsAndThenAboutOnePacketASecondPerUniverse)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    Said said;
    Outputs output(onLoopback(sacnTo({Loopback})), said);

    for (const int version : {1, 2}) {
        const Channels channels = channelsOf(version);
        output.handOver(channels.data());
        EXPECT_TRUE(carry(receiver.receiveUntil(2s, [&](const auto& packets) { return carry(packets, channels); }),
                          channels))
            << "version " << version;
    }

    // Unchanged levels: past the three repeats, only keep-alives, 900 ms apart.
    receiver.receiveFor(300ms);
    std::map<std::uint16_t, int> packets;
    for (const auto& p : receiver.receiveFor(2500ms))
        ++packets[sacnUniverse(p)];
    for (const std::uint16_t universe : {1, 2}) {
        EXPECT_GE(packets[universe], 1) << "universe " << universe;
        EXPECT_LE(packets[universe], 6) << "universe " << universe;
    }
}

// The thread sleeps to its next packet (a keep-alive, 0.9 s on, once the repeats are over) and
// each hand-over of changed levels wakes it, unless it wakes for the pace's end anyway: a change
// right after a packet and one long after it both go out well before a keep-alive would.
TEST(NetworkOutput, SendsEachChangeHandedOverWithoutWaitingForAKeepAlive)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    Said said;
    Outputs output(onLoopback(sacnTo({Loopback})), said);
    const auto arrives = [&](int version, Clock::duration within = 400ms) {
        const Channels channels = channelsOf(version);
        output.handOver(channels.data());
        return carry(receiver.receiveUntil(within, [&](const auto& packets) { return carry(packets, channels); }),
                     channels);
    };
    ASSERT_TRUE(arrives(1, 2s)) << "the first frame";
    EXPECT_TRUE(arrives(2)) << "right after the last packet";
    EXPECT_TRUE(arrives(3)) << "right after the last packet again";
    receiver.receiveFor(300ms);  // the repeats are over
    EXPECT_TRUE(arrives(4)) << "long after the last packet";
    receiver.receiveFor(300ms);
    EXPECT_TRUE(arrives(5)) << "long after the last packet again";
}

TEST(NetworkOutput, EndsEachUniversesStreamWithThreeTerminatedPacketsOfTheLastLevels)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    Said said;
    Outputs output(onLoopback(sacnTo({Loopback})), said);
    const Channels channels = channelsOf(3);
    output.handOver(channels.data());
    ASSERT_TRUE(carry(receiver.receiveUntil(2s, [&](const auto& packets) { return carry(packets, channels); }),
                      channels));

    output.stop();
    output.stop();  // the second time does nothing

    std::map<std::uint16_t, int> terminated;
    for (const auto& p : receiver.receiveFor(500ms)) {
        if ((sacnOptions(p) & SacnStreamTerminated) == 0) {
            EXPECT_TRUE(terminated.empty()) << "a packet after the end of the stream";
            continue;
        }
        const std::uint16_t universe = sacnUniverse(p);
        ++terminated[universe];
        EXPECT_EQ(sacnLevels(p), universeOf(channels, universe - 1u)) << "universe " << universe;
    }
    EXPECT_EQ(terminated, (std::map<std::uint16_t, int>{{1, 3}, {2, 3}}));
}

TEST(NetworkOutput, WaitsSilentlyForAnInterfaceThatIsNotThereAndSaysSoOnce)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    Said said;
    OutputsSetup setup = onLoopback(sacnTo({Loopback}));
    setup.interfaces = {"lumetoNoSuch0"};
    Outputs output(setup, said);
    const Channels channels = channelsOf(4);
    output.handOver(channels.data());

    // Long enough for it to look twice more.
    EXPECT_TRUE(receiver.receiveFor(2300ms).empty());
    output.stop();
    EXPECT_TRUE(receiver.receiveFor(200ms).empty()) << "no stream to end";
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Network DMX: waiting for the interface lumetoNoSuch0 to appear; the output starts once it is there", false}};
    EXPECT_EQ(said.atLeast(1), expected);
}

TEST(NetworkOutput, AnswersABroadcastPollAtThePollersAddress)
{
    // A controller beside the bridge: it polls from a port of its own to loopback's broadcast
    // address, where the bridge's socket on every address hears it, and hears the answer on
    // Art-Net's port of 127.0.0.1, shared with the bridge.
    std::string error;
    net::DatagramSocket::Settings answers;
    answers.localAddress = Loopback;
    answers.localPort = netdmx::ArtNetPort;
    answers.shareAddress = true;
    net::DatagramSocket listener;
    ASSERT_TRUE(listener.open(answers, error)) << error;
    net::DatagramSocket::Settings polls;
    polls.localAddress = Loopback;
    polls.broadcast = true;
    net::DatagramSocket poller;
    ASSERT_TRUE(poller.open(polls, error)) << error;

    netdmx::ArtnetSettings artnet;
    artnet.unicast = {address(127, 0, 0, 2)};  // no polls of its own
    Said said;
    Outputs output(onLoopback({}, artnet), said);
    ASSERT_EQ(said.atLeast(1).size(), 1u) << "the output did not start";

    const netdmx::ArtPollPacket poll = netdmx::EncodeArtPoll();
    ASSERT_TRUE(poller.sendTo(address(127, 255, 255, 255), netdmx::ArtNetPort, poll.data(), poll.size(), error))
        << error;
    std::optional<netdmx::ArtNodeReply> reply;
    std::array<std::uint8_t, 1024> buffer;
    for (const auto until = Clock::now() + 3s; !reply && Clock::now() < until;) {
        if (const auto received = listener.receive(buffer.data(), buffer.size()))
            reply = netdmx::ParseArtPollReply(std::span(buffer.data(), received->size));
        else
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(reply) << "no answer";
    EXPECT_EQ(reply->address, Loopback);
    EXPECT_EQ(reply->shortName, "LumetoNet bridge");
}

TEST(NetworkOutput, SaysHowEachOutputSendsOnceItStarts)
{
    const std::string lo = loopbackName() + " (127.0.0.1)";
    netdmx::SacnSettings multicast = sacnTo({});
    multicast.universes = {7, 9};
    multicast.priority = 150;
    multicast.preview = true;
    netdmx::ArtnetSettings discovery;
    netdmx::ArtnetSettings broadcast;
    broadcast.portAddresses = {3, 4};
    broadcast.broadcast = true;
    netdmx::ArtnetSettings unicast;
    unicast.unicast = {Loopback};
    struct Case {
        OutputsSetup setup;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {onLoopback(sacnTo({Loopback})), {"sACN: universes 1 and 2, unicast to 127.0.0.1 from " + lo + ", priority 100"}},
        {onLoopback(sacnTo({Loopback, address(127, 0, 0, 2), address(127, 0, 0, 3)})),
         {"sACN: universes 1 and 2, unicast to 127.0.0.1, 127.0.0.2 and 127.0.0.3 from " + lo + ", priority 100"}},
        {onLoopback(multicast),
         {"sACN: universes 7 and 9, multicast on " + lo + ", priority 150, preview data for visualisers only"}},
        {onLoopback({}, discovery), {"Art-Net: Port-Addresses 0 and 1, to the nodes that answer on 127.255.255.255"}},
        {onLoopback({}, broadcast), {"Art-Net: Port-Addresses 3 and 4, broadcast to 127.255.255.255"}},
        {onLoopback(sacnTo({Loopback}), unicast),
         {"sACN: universes 1 and 2, unicast to 127.0.0.1 from " + lo + ", priority 100",
          "Art-Net: Port-Addresses 0 and 1, unicast to 127.0.0.1 from " + lo}},
    };
    for (const Case& c : cases) {
        Said said;
        Outputs output(c.setup, said);
        said.atLeast(c.lines.size());
        output.stop();
        std::vector<std::pair<std::string, bool>> expected;
        for (const std::string& line : c.lines)
            expected.emplace_back(line, false);  // for standard error, not the log
        // Each protocol's output says its own, on a thread of its own.
        std::vector<std::pair<std::string, bool>> lines = said.atLeast(c.lines.size());
        std::ranges::sort(lines);
        std::ranges::sort(expected);
        EXPECT_EQ(lines, expected);
    }
}

TEST(NetworkOutput, FindsAndAnswersAnotherArtNetProgramOnThisPCsOwnAddressAndPort)
{
    // A visualiser on this PC: it sends from Art-Net's port of the bridge's own address, to the
    // broadcast address (to the bridge's own address it would hear itself), and hears what is
    // sent to the bridge's address.
    ArtnetPeer visualiser(Loopback);
    ASSERT_TRUE(visualiser.bound());
    Said said;
    Outputs output(onLoopback({}, netdmx::ArtnetSettings{}), said);
    ASSERT_FALSE(said.atLeast(1).empty()) << "the output did not start";
    const Channels channels = channelsOf(5);
    output.handOver(channels.data());

    const netdmx::ArtPollPacket poll = netdmx::EncodeArtPoll();
    std::map<std::uint16_t, int> heard;
    for (const auto until = Clock::now() + 3s; Clock::now() < until && (!heard[netdmx::ArtOpPollReply] || !heard[netdmx::ArtOpDmx]);) {
        visualiser.send(address(127, 255, 255, 255), replyOutputting(127, 0, 0, 1, 0));
        visualiser.send(address(127, 255, 255, 255), poll);
        std::this_thread::sleep_for(200ms);
        for (const auto& [opCode, count] : visualiser.drain())
            heard[opCode] += count;
    }
    EXPECT_GT(heard[netdmx::ArtOpPollReply], 0) << "its poll not answered";
    EXPECT_GT(heard[netdmx::ArtOpDmx], 0) << "no universe sent to it";
    const auto lines = said.atLeast(2);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const auto& line) {
        return line.first == "Art-Net: node 127.0.0.1 \"Peer\" found, Port-Address 0";
    }));
}

TEST(NetworkOutput, LeavesArtNetsPortToOthersWhenItOnlySends)
{
    netdmx::ArtnetSettings artnet;
    artnet.unicast = {Loopback};
    artnet.sendOnly = true;
    Said said;
    Outputs output(onLoopback({}, artnet), said);
    ASSERT_FALSE(said.atLeast(1).empty()) << "the output did not start";

    // Another program takes the port alone, without address reuse, and gets the universes.
    net::DatagramSocket other;
    net::DatagramSocket::Settings port;
    port.localPort = netdmx::ArtNetPort;
    std::string error;
    ASSERT_TRUE(other.open(port, error)) << error;
    const Channels channels = channelsOf(6);
    output.handOver(channels.data());
    std::map<std::uint16_t, int> heard;
    std::array<std::uint8_t, 1024> buffer;
    for (const auto until = Clock::now() + 3s; Clock::now() < until && !heard.contains(netdmx::ArtOpDmx);) {
        if (const auto received = other.receive(buffer.data(), buffer.size())) {
            if (const auto opCode = netdmx::ArtOpCode(std::span(buffer.data(), received->size)))
                ++heard[*opCode];
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(heard.contains(netdmx::ArtOpDmx));
    EXPECT_FALSE(heard.contains(netdmx::ArtOpPoll)) << "it polls nobody";
}

TEST(NetworkOutput, TellsAnotherSacnSourceOnItsUniverseOnceAndWhenItEndsItsStream)
{
    Said said;
    Outputs output(onLoopback(sacnTo({})), said);  // by multicast: our own packets come back
    ASSERT_EQ(said.waitFor([](const std::string& line) { return line.starts_with("sACN: universes"); }), 1u);
    const Channels channels = channelsOf(7);
    output.handOver(channels.data());

    OtherSender console(Loopback);
    ASSERT_TRUE(console.open());
    netdmx::SacnDataHeader header;
    header.cid = {0x6f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x49, 0x78, 0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf9};
    header.sourceName = "Console A";
    header.priority = 150;
    header.universe = 1;
    const auto another = [](const std::string& line) {
        return line == "sACN: another source sends universe 1 too: \"Console A\" "
                       "(CID 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9, priority 150)";
    };
    for (int i = 0; i < 10; ++i) {  // 0.3 s of its stream
        header.sequence = static_cast<std::uint8_t>(i);
        console.send(netdmx::SacnMulticastAddress(1), netdmx::SacnPort, netdmx::EncodeSacnData(header, {}));
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_EQ(said.waitFor(another), 1u) << "told once";

    header.streamTerminated = true;
    for (int i = 0; i < 3; ++i)
        console.send(netdmx::SacnMulticastAddress(1), netdmx::SacnPort, netdmx::EncodeSacnData(header, {}));
    EXPECT_EQ(said.waitFor([](const std::string& line) {
        return line == "sACN: the other source \"Console A\" (CID 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9, priority "
                       "150) has gone from universe 1 (it ended its stream)";
    }),
              1u);
    output.stop();
    for (const auto& [line, alsoLog] : said.atLeast(3)) {
        EXPECT_EQ(line.find("Network output test"), std::string::npos) << "our own packets told: " << line;
        EXPECT_TRUE(alsoLog || line.starts_with("sACN: universes")) << line;
    }
}

// sACN and Art-Net on a card that is not there and on loopback: each output sends on the card
// that is there, says once for both that it waits for the other, and ends its streams where they ran.
TEST(NetworkOutput, OnTwoCardsSendsOnTheOneThereWhileItWaitsForTheOther)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    Said said;
    OutputsSetup setup = onLoopback(sacnTo({Loopback}), netdmx::ArtnetSettings{});
    setup.interfaces = {"lumetoNoSuch0", "127.0.0.1"};
    setup.severalInterfaces = true;
    Outputs outputs(setup, said);
    const Channels channels = channelsOf(9);
    outputs.handOver(channels.data());
    EXPECT_TRUE(carry(receiver.receiveUntil(2s, [&](const auto& packets) { return carry(packets, channels); }),
                      channels));
    // Said at the first look, which a stop must not come before; once, though both outputs wait.
    const std::string waiting =
        "Network DMX: waiting for the interface lumetoNoSuch0 to appear; the output starts once it is there";
    EXPECT_EQ(said.waitFor([&](const std::string& line) { return line == waiting; }), 1u);
    EXPECT_TRUE(outputs.sacn().status().cards[0].interface == std::nullopt) << "the card that is not there";
    EXPECT_TRUE(outputs.sacn().status().cards[1].interface.has_value());

    outputs.stop();
    std::map<std::uint16_t, int> terminated;
    for (const auto& p : receiver.receiveFor(500ms))
        terminated[sacnUniverse(p)] += (sacnOptions(p) & SacnStreamTerminated) != 0;
    EXPECT_EQ(terminated, (std::map<std::uint16_t, int>{{1, 3}, {2, 3}}));
    const auto lines = said.atLeast(3);
    EXPECT_EQ(std::ranges::count_if(lines, [&](const auto& line) { return line.first == waiting; }), 1);
    const std::string lo = loopbackName() + " (127.0.0.1)";
    for (const std::string& expected : std::vector<std::string>{
             "sACN: universes 1 and 2, unicast to 127.0.0.1 from " + lo + ", priority 100",
             "Art-Net on " + loopbackName() + ": Port-Addresses 0 and 1, to the nodes that answer on 127.255.255.255"})
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const auto& line) { return line.first == expected; })) << expected;
}

}  // namespace
