// The Art-Net output driven pass by pass on a clock of the test's own, with the datagrams that
// arrive handed in as the network output hands them: polls, found and silent nodes, answers to
// other controllers' polls, and the ArtDmx packets with their addresses and sequences.
#include "netdmx/artnetOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "artnetReplyBytes.h"
#include "dottedQuad.h"
#include "sentDatagrams.h"

namespace {

using netdmx::ArtnetOutput;
using netdmx::ArtnetSetup;
using netdmx::Ipv4;
using netdmx::Levels;
using namespace std::chrono_literals;
using Clock = ArtnetOutput::Clock;
using Frame = std::array<Levels, 2>;

constexpr auto Pass = 23ms;
const Clock::time_point Start = Clock::time_point{} + 1000s;
constexpr Ipv4 Bridge = address(198, 18, 0, 1);
constexpr Ipv4 Netmask = address(255, 255, 255, 0);
constexpr Ipv4 SubnetBroadcast = address(198, 18, 0, 255);
constexpr Ipv4 Node = address(198, 18, 0, 20);
// Net 0 Sub-Net 1 Universe 0, and Net 1 Sub-Net 2 Universe 3.
constexpr std::array<std::uint16_t, 2> PortAddresses{0x0010, 0x0123};

Frame frameOf(int version)
{
    Frame frame{};
    for (std::size_t i = 0; i < netdmx::UniverseSize; ++i) {
        frame[0][i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(version));
        frame[1][i] = static_cast<std::uint8_t>(i * 5 + 1 + static_cast<std::size_t>(version));
    }
    return frame;
}

// The ArtPollReply of a node "Rack" whose one port outputs `portAddress`.
Bytes nodeReply(std::uint16_t portAddress)
{
    return ReplyBytes()
        .ip(198, 18, 0, 20)
        .switches(static_cast<std::uint8_t>(portAddress >> 8), static_cast<std::uint8_t>(portAddress >> 4 & 0x0F))
        .shortName({'R', 'a', 'c', 'k', 0})
        .ports(1, {{0x80, static_cast<std::uint8_t>(portAddress & 0x0F)}})
        .bindIndex(1)
        .bytes;
}

Bytes poll()
{
    const netdmx::ArtPollPacket packet = netdmx::EncodeArtPoll();
    return {packet.begin(), packet.end()};
}

struct Logged {
    std::string line;
    Clock::time_point at;
};

// The output, the pass it is at (every pass is 23 ms after the one before) and what it sent and
// logged.
struct Driven {
    explicit Driven(ArtnetSetup setup, bool listening = true)
        : output(std::move(setup), Bridge, Netmask, listening,
                 [this](const std::string& line) { logged.push_back({line, now()}); })
    {
    }
    static ArtnetSetup discovery()
    {
        ArtnetSetup setup;
        setup.portAddresses = PortAddresses;
        return setup;
    }

    Clock::time_point now() const { return Start + pass * Pass; }
    template <typename FrameAt>
    void run(int count, FrameAt frameAt)
    {
        for (int end = pass + count; pass < end; ++pass)
            output.pass(frameAt(pass), now(), sent.transmit());
    }
    void runSteady(int count)
    {
        run(count, [](int) { return frameOf(0); });
    }
    // A datagram that arrives now, before this pass.
    void arrives(const Bytes& bytes, Ipv4 source, int sourcePort = 6454, Ipv4 destination = Bridge)
    {
        output.received(bytes, source, sourcePort, destination, now());
    }

    std::vector<Logged> logged;
    ArtnetOutput output;
    SentDatagrams sent;
    int pass = 0;
};

std::vector<SentDatagram> withOpCode(const std::vector<SentDatagram>& sent, std::uint16_t opCode)
{
    std::vector<SentDatagram> chosen;
    for (const SentDatagram& d : sent)
        if (artOpCode(d.bytes) == opCode)
            chosen.push_back(d);
    return chosen;
}

TEST(ArtnetOutput, PollsTheSubnetInTheFirstPassAndEveryThreeSeconds)
{
    Driven driven(Driven::discovery());
    ASSERT_TRUE(driven.output.discovers());
    std::vector<Clock::duration> polls;  // since the start
    for (int pass = 0; pass < 435; ++pass) {  // 10 s
        const auto at = driven.now();
        driven.runSteady(1);
        for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpPoll)) {
            polls.push_back(at - Start);
            EXPECT_EQ(d.to, SubnetBroadcast);
            EXPECT_EQ(d.port, 6454);
        }
    }
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_EQ(polls[0], 0ms);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 3s) << "poll " << i;
        EXPECT_LT(polls[i] - polls[i - 1], 3s + Pass) << "poll " << i;
    }
}

TEST(ArtnetOutput, SendsNoPollWhenTheNodesAreGivenOrBroadcastOrItDoesNotListen)
{
    struct Case {
        const char* what;
        std::vector<Ipv4> unicast;
        bool broadcast;
        bool listening;
    };
    const std::vector<Case> cases = {
        {"unicast", {Node}, false, true},
        {"broadcast", {}, true, true},
        {"not listening", {}, false, false},
    };
    for (const Case& c : cases) {
        ArtnetSetup setup = Driven::discovery();
        setup.unicast = c.unicast;
        setup.broadcast = c.broadcast;
        Driven driven(setup, c.listening);
        EXPECT_FALSE(driven.output.discovers()) << c.what;
        // Even a node's reply makes no difference.
        driven.arrives(nodeReply(PortAddresses[0]), Node);
        driven.runSteady(435);
        EXPECT_TRUE(withOpCode(driven.sent.take(), ArtOpPoll).empty()) << c.what;
        EXPECT_TRUE(driven.logged.empty()) << c.what;
    }
}

TEST(ArtnetOutput, SendsANodeThatAnswersItsUniverseInTheNextPassAndLogsItOnce)
{
    Driven driven(Driven::discovery());
    driven.runSteady(50);  // past the first keep-alive, pass 43; the next is due at pass 83
    EXPECT_TRUE(withOpCode(driven.sent.take(), ArtOpDmx).empty()) << "no node yet";

    driven.arrives(nodeReply(PortAddresses[1]), Node);
    driven.runSteady(1);

    const std::vector<SentDatagram> dmx = withOpCode(driven.sent.take(), ArtOpDmx);
    ASSERT_EQ(dmx.size(), 1u);
    EXPECT_EQ(dmx[0].to, Node);
    EXPECT_EQ(dmx[0].port, 6454);
    EXPECT_EQ(artDmxPortAddress(dmx[0].bytes), PortAddresses[1]);
    EXPECT_EQ(artDmxLevels(dmx[0].bytes), frameOf(0)[1]);

    // Its replies to the polls that follow keep it, without a word more.
    for (int i = 0; i < 4; ++i) {
        driven.runSteady(87);  // 2 s
        driven.arrives(nodeReply(PortAddresses[1]), Node);
    }
    driven.runSteady(1);
    ASSERT_EQ(driven.logged.size(), 1u);
    EXPECT_EQ(driven.logged[0].line, "Art-Net: node 198.18.0.20 \"Rack\" found, Port-Address 291");
    const std::vector<SentDatagram> keepAlives = withOpCode(driven.sent.take(), ArtOpDmx);
    EXPECT_GE(keepAlives.size(), 7u);
    for (const SentDatagram& d : keepAlives) {
        EXPECT_EQ(d.to, Node);
        EXPECT_EQ(artDmxPortAddress(d.bytes), PortAddresses[1]) << "the other universe is not the node's";
    }
}

TEST(ArtnetOutput, DropsANodeSilentForTenSecondsAndSendsItNothingMore)
{
    Driven driven(Driven::discovery());
    driven.arrives(nodeReply(PortAddresses[0]), Node);
    const Clock::time_point lastReply = driven.now();

    // The levels change in every pass: a pass that sends nothing to the node has dropped it.
    Clock::time_point lastSentToNode{};
    while (driven.pass < 700) {  // 16 s
        const auto at = driven.now();
        driven.run(1, frameOf);
        for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpDmx)) {
            EXPECT_EQ(d.to, Node);
            lastSentToNode = at;
        }
    }
    ASSERT_EQ(driven.logged.size(), 2u);
    EXPECT_EQ(driven.logged[0].line, "Art-Net: node 198.18.0.20 \"Rack\" found, Port-Address 16");
    EXPECT_EQ(driven.logged[1].line, "Art-Net: node 198.18.0.20 \"Rack\" dropped, Port-Address 16");
    const Clock::time_point dropped = driven.logged[1].at;
    EXPECT_GE(dropped - lastReply, 10s);
    EXPECT_LT(dropped - lastReply, 10s + Pass);
    EXPECT_LT(lastSentToNode, dropped);
}

TEST(ArtnetOutput, AnswersEachPollerOnceAtItsAddressOnPort6454)
{
    struct Case {
        const char* what;
        Ipv4 destination;
        Clock::duration latest;  // from the poll to its reply
    };
    const std::vector<Case> cases = {
        {"a poll to the bridge's address: at once", Bridge, 0ms},
        {"a poll to the subnet: within a second", SubnetBroadcast, 1s},
        {"a poll to everyone: within a second", address(255, 255, 255, 255), 1s},
    };
    // Twenty pollers poll twice at once, again 460 ms later (while a broadcast poll's reply may
    // still wait), and again after the second that every reply is due within.
    const std::vector<int> pollPasses = {0, 0, 20, 65};
    constexpr int Passes = 120;
    for (const Case& c : cases) {
        Driven driven(Driven::discovery());
        std::map<Ipv4, std::vector<int>> replyPasses;  // by poller
        for (int pass = 0; pass < Passes; ++pass) {
            for (const int pollPass : pollPasses)
                if (pollPass == pass)
                    for (std::uint8_t host = 50; host < 70; ++host)
                        driven.arrives(poll(), address(198, 18, 0, host), 40000 + host, c.destination);
            driven.runSteady(1);
            for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpPollReply)) {
                EXPECT_EQ(d.port, 6454) << c.what;
                const auto reply = netdmx::ParseArtPollReply(d.bytes);
                ASSERT_TRUE(reply) << c.what;
                EXPECT_EQ(reply->address, Bridge) << c.what;
                replyPasses[d.to].push_back(pass);
            }
        }
        ASSERT_EQ(replyPasses.size(), 20u) << c.what;
        // Each reply answers the earliest poll not answered yet, and every poll is answered.
        for (const auto& [poller, replies] : replyPasses) {
            constexpr int None = -1;
            int waiting = None;  // the pass of the first poll not answered yet
            std::size_t next = 0;
            for (int pass = 0; pass < Passes; ++pass) {
                if (waiting == None && std::ranges::find(pollPasses, pass) != pollPasses.end())
                    waiting = pass;
                if (next < replies.size() && replies[next] == pass) {
                    ++next;
                    ASSERT_NE(waiting, None) << c.what << ": a second reply to " << netdmx::Ipv4Text(poller);
                    EXPECT_LE((pass - waiting) * Pass, c.latest) << c.what;
                    waiting = None;
                }
            }
            EXPECT_EQ(next, replies.size()) << c.what << ": two replies in one pass";
            EXPECT_EQ(waiting, None) << c.what << ": a poll not answered by " << netdmx::Ipv4Text(poller);
        }
    }
}

TEST(ArtnetOutput, AnswersNoPollFromOutsideTheSubnetOrItsOwnOrWhileNotListening)
{
    struct Case {
        const char* what;
        Ipv4 source;
        int sourcePort;
        bool listening;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"a controller in the subnet", address(198, 18, 0, 50), 6454, true, true},
        {"another program on the bridge's PC", Bridge, 50000, true, true},
        {"a controller outside the subnet", address(198, 18, 1, 50), 6454, true, false},
        {"the bridge's own poll, heard back", Bridge, 6454, true, false},
        {"a controller in the subnet, not listening", address(198, 18, 0, 50), 6454, false, false},
    };
    for (const Case& c : cases) {
        Driven driven(Driven::discovery(), c.listening);
        driven.arrives(poll(), c.source, c.sourcePort, SubnetBroadcast);
        driven.runSteady(50);
        const std::vector<SentDatagram> replies = withOpCode(driven.sent.take(), ArtOpPollReply);
        ASSERT_EQ(replies.size(), c.answered ? 1u : 0u) << c.what;
        if (c.answered) {
            EXPECT_EQ(replies[0].to, c.source) << c.what;
        }
    }
}

TEST(ArtnetOutput, SendsEachUniverseToTheGivenAddressesOrTheSubnetsBroadcast)
{
    struct Case {
        const char* what;
        std::vector<Ipv4> unicast;
        bool broadcast;
        std::vector<Ipv4> destinations;
    };
    const std::vector<Case> cases = {
        {"broadcast", {}, true, {SubnetBroadcast}},
        {"unicast", {Node, address(198, 19, 0, 9)}, false, {Node, address(198, 19, 0, 9)}},
    };
    for (const Case& c : cases) {
        const std::vector<std::array<std::uint16_t, 2>> portAddressPairs = {PortAddresses, {0x7FFF, 0x0000}};
        for (const std::array<std::uint16_t, 2>& portAddresses : portAddressPairs) {
            ArtnetSetup setup;
            setup.portAddresses = portAddresses;
            setup.unicast = c.unicast;
            setup.broadcast = c.broadcast;
            Driven driven(setup);
            driven.runSteady(1);
            const std::vector<SentDatagram> dmx = withOpCode(driven.sent.take(), ArtOpDmx);
            ASSERT_EQ(dmx.size(), 2 * c.destinations.size()) << c.what;
            for (std::size_t i = 0; i < dmx.size(); ++i) {
                const std::size_t u = i / c.destinations.size();
                EXPECT_EQ(dmx[i].to, c.destinations[i % c.destinations.size()]) << c.what;
                EXPECT_EQ(dmx[i].port, 6454);
                EXPECT_EQ(artDmxPhysical(dmx[i].bytes), u) << c.what;
                EXPECT_EQ(artDmxPortAddress(dmx[i].bytes), portAddresses[u]) << c.what;
                EXPECT_EQ(artDmxLevels(dmx[i].bytes), frameOf(0)[u]) << c.what;
            }
        }
    }
}

TEST(ArtnetOutput, CountsEachUniversesSequenceFromOneToTwoHundredFiftyFiveNeverZero)
{
    ArtnetSetup setup;
    setup.portAddresses = PortAddresses;
    setup.unicast = {Node};
    Driven driven(setup);
    // Universe 1 changes in every pass, universe 2 never.
    driven.run(600, [](int pass) {
        Frame frame = frameOf(0);
        frame[0] = frameOf(pass)[0];
        return frame;
    });
    std::map<std::uint16_t, std::vector<std::uint8_t>> sequences;
    for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpDmx))
        sequences[artDmxPortAddress(d.bytes)].push_back(artDmxSequence(d.bytes));

    ASSERT_EQ(sequences[PortAddresses[0]].size(), 600u);
    ASSERT_GE(sequences[PortAddresses[1]].size(), 4u);
    for (const auto& [portAddress, stream] : sequences)
        for (std::size_t i = 0; i < stream.size(); ++i)
            ASSERT_EQ(stream[i], i % 255 + 1) << "Port-Address " << portAddress << ", packet " << i;
}

}  // namespace
