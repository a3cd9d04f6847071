// The Art-Net output driven pass by pass on a clock of the test's own, with the datagrams that
// arrive handed in as the network output hands them: polls, found and silent nodes, answers to
// other controllers' polls within their limits, and the ArtDmx packets with their addresses and
// sequences.
#include "netdmx/artnetOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "artnetReplyBytes.h"
#include "dottedQuad.h"
#include "sentDatagrams.h"

namespace {

using netdmx::ArtnetOutput;
using netdmx::ArtnetSettings;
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
    explicit Driven(const ArtnetSettings& setup, bool listening = true)
        : output(setup, 0, Bridge, Netmask, listening,
                 [this](const std::string& line) { logged.push_back({line, now()}); })
    {
    }
    static ArtnetSettings discovery()
    {
        ArtnetSettings setup;
        setup.portAddresses = PortAddresses;
        return setup;
    }

    Clock::time_point now() const { return Start + pass * Pass; }
    template <typename FrameAt>
    void run(int count, FrameAt frameAt)
    {
        for (int end = pass + count; pass < end; ++pass) {
            const Frame frame = frameAt(pass);
            output.pass(now(), sent.transmit(), sent.transmit());
            output.send(&frame, now(), sent.transmit());
        }
    }
    void runSteady(int count)
    {
        run(count, [](int) { return frameOf(0); });
    }
    // Passes without levels: before the first frame, or while the input is held.
    void runWithout(int count)
    {
        for (int end = pass + count; pass < end; ++pass) {
            output.pass(now(), sent.transmit(), sent.transmit());
            output.send(nullptr, now(), sent.transmit());
        }
    }
    // A datagram that arrives now, before this pass.
    void arrives(const Bytes& bytes, Ipv4 source, Ipv4 destination = Bridge)
    {
        output.received(bytes, source, destination, now());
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

TEST(ArtnetOutput, PollsInTheFirstPassAndThenEveryTwoAndAHalfSecondsWithinThree)
{
    struct Case {
        const char* what;
        std::vector<Ipv4> unicast;
        bool broadcast;
        std::vector<Ipv4> polled;
    };
    const Ipv4 routed = address(198, 19, 4, 5);
    const std::vector<Case> cases = {
        {"discovery: the subnet", {}, false, {SubnetBroadcast}},
        {"broadcast: the subnet", {}, true, {SubnetBroadcast}},
        {"unicast: each node given", {Node, routed}, false, {Node, routed}},
    };
    for (const Case& c : cases) {
        ArtnetSettings setup = Driven::discovery();
        setup.unicast = c.unicast;
        setup.broadcast = c.broadcast;
        Driven driven(setup);
        std::vector<Clock::duration> polls;  // since the start
        for (int pass = 0; pass < 435; ++pass) {  // 10 s, before the first frame
            const auto at = driven.now();
            driven.runWithout(1);
            std::vector<Ipv4> polled;
            for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpPoll)) {
                polled.push_back(d.to);
                EXPECT_EQ(d.port, 6454) << c.what;
            }
            if (!polled.empty()) {
                polls.push_back(at - Start);
                EXPECT_EQ(polled, c.polled) << c.what;
            }
        }
        ASSERT_EQ(polls.size(), 4u) << c.what;
        EXPECT_EQ(polls[0], 0ms) << c.what;
        for (std::size_t i = 1; i < polls.size(); ++i) {
            EXPECT_GE(polls[i] - polls[i - 1], 2500ms) << c.what << ", poll " << i;
            EXPECT_LT(polls[i] - polls[i - 1], 2500ms + Pass) << c.what << ", poll " << i;
        }
    }
}

TEST(ArtnetOutput, NeitherPollsNorAnswersWithoutArtNetsPort)
{
    for (const bool sendOnly : {false, true}) {
        ArtnetSettings setup = Driven::discovery();
        setup.unicast = {Node};
        setup.sendOnly = sendOnly;
        Driven driven(setup, false);
        EXPECT_FALSE(driven.output.discovers());
        driven.arrives(poll(), address(198, 18, 0, 50));
        driven.arrives(nodeReply(PortAddresses[0]), Node);
        driven.runSteady(435);
        const std::vector<SentDatagram> sent = driven.sent.take();
        EXPECT_TRUE(withOpCode(sent, ArtOpPoll).empty()) << sendOnly;
        EXPECT_TRUE(withOpCode(sent, ArtOpPollReply).empty()) << sendOnly;
        EXPECT_FALSE(withOpCode(sent, ArtOpDmx).empty()) << sendOnly;
        EXPECT_TRUE(driven.logged.empty()) << sendOnly;
    }
}

TEST(ArtnetOutput, SendsNoArtDmxBeforeTheFirstFrameNorWhileHeldAndResumesAtOnce)
{
    Driven driven(Driven::discovery());
    driven.arrives(nodeReply(PortAddresses[0]), Node);
    driven.runWithout(100);
    EXPECT_TRUE(withOpCode(driven.sent.take(), ArtOpDmx).empty());

    driven.runSteady(1);
    EXPECT_EQ(withOpCode(driven.sent.take(), ArtOpDmx).size(), 1u) << "the first frame at once";
    driven.runSteady(10);
    driven.runWithout(100);  // held past a keep-alive
    driven.sent.take();
    driven.runWithout(100);
    EXPECT_TRUE(withOpCode(driven.sent.take(), ArtOpDmx).empty());

    driven.arrives(nodeReply(PortAddresses[0]), Node);
    driven.runSteady(1);
    const std::vector<SentDatagram> resumed = withOpCode(driven.sent.take(), ArtOpDmx);
    ASSERT_EQ(resumed.size(), 1u) << "the next frame at once, not at the next keep-alive";
    EXPECT_EQ(resumed[0].to, Node);
}

TEST(ArtnetOutput, NamesTheGivenNodesFromTheirRepliesAsFoundOrSilent)
{
    ArtnetSettings setup = Driven::discovery();
    const Ipv4 quiet = address(198, 19, 0, 9);
    setup.unicast = {Node, quiet};
    Driven driven(setup);
    driven.runSteady(1);
    driven.arrives(nodeReply(PortAddresses[1]), Node);
    driven.arrives(nodeReply(PortAddresses[1]), address(198, 18, 0, 99));  // not given: not named
    driven.runSteady(100);
    driven.arrives(nodeReply(PortAddresses[1]), Node);  // nothing new
    // Shown while it answers: the one that answers, with what it outputs.
    const std::vector<netdmx::ArtNodeSeen> answering = driven.output.nodesSeen();
    ASSERT_EQ(answering.size(), 1u);
    EXPECT_EQ(answering[0].address, Node);
    EXPECT_EQ(answering[0].shortName, "Rack");
    EXPECT_EQ(answering[0].portAddresses, std::vector<std::uint16_t>{PortAddresses[1]});
    driven.runSteady(450);  // 10.35 s since the last reply
    EXPECT_TRUE(driven.output.nodesSeen().empty()) << "silent";
    driven.arrives(nodeReply(0x0777), Node);
    driven.runSteady(1);

    std::vector<std::string> lines;
    for (const Logged& logged : driven.logged)
        lines.push_back(logged.line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Art-Net: node 198.18.0.20 \"Rack\" found, Port-Address 291",
                         "Art-Net: node 198.19.0.9 does not answer polls; it still gets its data",
                         "Art-Net: node 198.18.0.20 \"Rack\" silent for 10 s; it still gets its data",
                         "Art-Net: node 198.18.0.20 \"Rack\" found, but it outputs neither Port-Address 16 nor 291",
                     }));
    for (const SentDatagram& d : withOpCode(driven.sent.take(), ArtOpDmx))
        EXPECT_TRUE(d.to == Node || d.to == quiet) << "each node given keeps its data";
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

TEST(ArtnetOutput, PassedOnlyWhenSomethingArrivesOrAtTheTimeItGivesItPollsAnswersAndDropsOnTime)
{
    // As the network output's thread drives it: a pass when a datagram arrives or at the time
    // the last pass gave, never two within a pass period, and no pass otherwise.
    Driven driven(Driven::discovery());
    struct Arrival {
        Clock::duration at;
        Bytes bytes;
        Ipv4 source;
        Ipv4 destination;
    };
    const std::vector<Arrival> arrivals = {
        {100ms, nodeReply(PortAddresses[0]), Node, Bridge},
        {3000ms, poll(), address(198, 18, 0, 50), SubnetBroadcast},
        {3100ms, poll(), address(198, 18, 0, 51), Bridge},
    };
    std::vector<Clock::duration> polls, passes;
    std::map<Ipv4, Clock::duration> answered;
    std::size_t next = 0;
    Clock::time_point at = Start;
    Clock::time_point lastPass = Start - Pass;
    while (at < Start + 16s) {
        for (; next < arrivals.size() && Start + arrivals[next].at <= at; ++next)
            driven.output.received(arrivals[next].bytes, arrivals[next].source, arrivals[next].destination, at);
        const Clock::time_point due = driven.output.pass(at, driven.sent.transmit(), driven.sent.transmit());
        lastPass = at;
        passes.push_back(at - Start);
        for (const SentDatagram& d : driven.sent.take()) {
            if (artOpCode(d.bytes) == ArtOpPoll)
                polls.push_back(at - Start);
            if (artOpCode(d.bytes) == ArtOpPollReply)
                answered[d.to] = at - Start;
        }
        const Clock::time_point arrival = next < arrivals.size() ? Start + arrivals[next].at : Clock::time_point::max();
        at = std::max(std::min(due, arrival), lastPass + Pass);
    }
    ASSERT_GE(polls.size(), 6u);
    EXPECT_EQ(polls[0], 0ms);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 2500ms);
        EXPECT_LE(polls[i] - polls[i - 1], 3000ms);
    }
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_LE(answered[address(198, 18, 0, 50)], 3000ms + ArtnetOutput::MaxReplyDelay);
    EXPECT_EQ(answered[address(198, 18, 0, 51)], 3100ms) << "a unicast poll at once";
    ASSERT_EQ(driven.logged.size(), 2u);
    EXPECT_EQ(driven.logged[1].line, "Art-Net: node 198.18.0.20 \"Rack\" dropped, Port-Address 16");
    const auto dropped = std::find(passes.begin(), passes.end(), 100ms + netdmx::ArtNodeTable::Lifetime);
    EXPECT_NE(dropped, passes.end()) << "dropped in a pass at its time";
    EXPECT_LT(passes.size(), 20u) << "idle, it is not passed";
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
    // Twenty pollers poll twice at once, and again 2.5 s later. At most four answers go out in a
    // pass, so the last of twenty polls at once waits four passes more.
    const std::vector<int> pollPasses = {0, 0, 110};
    constexpr int Passes = 180;
    constexpr int Pollers = 20;
    constexpr auto Queued = (Pollers / ArtnetOutput::MaxRepliesPerPass - 1) * Pass;
    for (const Case& c : cases) {
        Driven driven(Driven::discovery());
        std::map<Ipv4, std::vector<int>> replyPasses;  // by poller
        for (int pass = 0; pass < Passes; ++pass) {
            for (const int pollPass : pollPasses)
                if (pollPass == pass)
                    for (std::uint8_t host = 50; host < 50 + Pollers; ++host)
                        driven.arrives(poll(), address(198, 18, 0, host), c.destination);
            driven.runSteady(1);
            const std::vector<SentDatagram> replies = withOpCode(driven.sent.take(), ArtOpPollReply);
            EXPECT_LE(replies.size(), ArtnetOutput::MaxRepliesPerPass);
            for (const SentDatagram& d : replies) {
                EXPECT_EQ(d.port, 6454) << c.what;
                const auto reply = netdmx::ParseArtPollReply(d.bytes);
                ASSERT_TRUE(reply) << c.what;
                EXPECT_EQ(reply->address, Bridge) << c.what;
                replyPasses[d.to].push_back(pass);
            }
        }
        ASSERT_EQ(replyPasses.size(), std::size_t{Pollers}) << c.what;
        for (const auto& [poller, replies] : replyPasses) {
            ASSERT_EQ(replies.size(), 2u) << c.what << ": " << netdmx::Ipv4Text(poller);
            EXPECT_LE(replies[0] * Pass, c.latest + Queued) << c.what;
            EXPECT_GE(replies[1], 110) << c.what;
            EXPECT_LE((replies[1] - 110) * Pass, c.latest + Queued) << c.what;
        }
    }
}

TEST(ArtnetOutput, AnswersWithinLimitsWhateverArrives)
{
    Driven driven(Driven::discovery());
    // A thousand forged pollers at once, and one poller polling in every pass, for 5 s.
    for (int i = 0; i < 1000; ++i)
        driven.arrives(poll(), address(198, 18, 0, 1) + 0x100 + static_cast<Ipv4>(i), Bridge);
    const Ipv4 eager = address(198, 18, 0, 77);
    std::size_t answers = 0;
    std::vector<int> eagerAnswers;
    for (int pass = 0; pass < 217; ++pass) {
        driven.arrives(poll(), eager, Bridge);
        driven.runSteady(1);
        const std::vector<SentDatagram> replies = withOpCode(driven.sent.take(), ArtOpPollReply);
        ASSERT_LE(replies.size(), ArtnetOutput::MaxRepliesPerPass) << "pass " << pass;
        answers += replies.size();
        for (const SentDatagram& d : replies)
            if (d.to == eager)
                eagerAnswers.push_back(pass);
    }
    EXPECT_LE(answers, 217 * ArtnetOutput::MaxRepliesPerPass);
    ASSERT_FALSE(eagerAnswers.empty());
    EXPECT_LE(eagerAnswers.size(), 5u) << "one answer a second to one address";
    for (std::size_t i = 1; i < eagerAnswers.size(); ++i)
        EXPECT_GE((eagerAnswers[i] - eagerAnswers[i - 1]) * Pass, ArtnetOutput::ReplyInterval);
}

TEST(ArtnetOutput, AnswersPollersByUnicastOnly)
{
    struct Case {
        const char* what;
        Ipv4 source;
        Bytes bytes;
        bool answered;
    };
    Bytes oldPoll = poll();
    oldPoll[11] = 13;  // ProtVer 13
    const Bytes shortPoll(oldPoll.begin(), oldPoll.begin() + 12);
    const std::vector<Case> cases = {
        {"a controller in the subnet", address(198, 18, 0, 50), poll(), true},
        {"a controller beyond a router", address(198, 19, 7, 50), poll(), true},
        {"another program on the bridge's PC, or the bridge's own poll heard back", Bridge, poll(), true},
        {"a poll of protocol version 13", address(198, 18, 0, 50), oldPoll, false},
        {"a poll of 12 bytes", address(198, 18, 0, 50), shortPoll, false},
        {"the subnet's broadcast address", SubnetBroadcast, poll(), false},
        {"the subnet's network address", address(198, 18, 0, 0), poll(), false},
        {"0.0.0.0", address(0, 0, 0, 0), poll(), false},
        {"a multicast group", address(239, 255, 0, 1), poll(), false},
        {"everyone", address(255, 255, 255, 255), poll(), false},
    };
    for (const Case& c : cases) {
        Driven driven(Driven::discovery());
        driven.runSteady(1);  // its own poll goes out
        driven.arrives(c.bytes, c.source, SubnetBroadcast);
        driven.runSteady(50);
        const std::vector<SentDatagram> replies = withOpCode(driven.sent.take(), ArtOpPollReply);
        ASSERT_EQ(replies.size(), c.answered ? 1u : 0u) << c.what;
        if (c.answered) {
            EXPECT_EQ(replies[0].to, c.source) << c.what;
        }
    }
}

// A controller answers polls as every device does, its own too: once for each of its polls that
// comes back, to its own address; its reply, heard back in turn, answers nothing and is no node.
TEST(ArtnetOutput, AnswersEachOfItsOwnPollsOnceAndNotItsOwnReplies)
{
    Driven driven(Driven::discovery());
    int polls = 0;
    int replies = 0;
    for (int pass = 0; pass < 435; ++pass) {  // 10 s: polls at 0, 2.5, 5 and 7.5 s
        driven.runSteady(1);
        for (const SentDatagram& d : driven.sent.take()) {
            // What goes to the subnet's broadcast address or to our own comes back to our port.
            if (d.to == SubnetBroadcast || d.to == Bridge)
                driven.arrives(d.bytes, Bridge, d.to);
            polls += artOpCode(d.bytes) == ArtOpPoll;
            if (artOpCode(d.bytes) == ArtOpPollReply) {
                ++replies;
                EXPECT_EQ(d.to, Bridge);
            }
        }
    }
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(replies, polls) << "one answer to each of its polls, none to its own answers";
    EXPECT_TRUE(driven.logged.empty()) << "its own reply is no node";
}

// A poll to a node given by its address asks in Targeted Mode for our Port-Addresses alone; the
// poll of the subnet asks everyone.
TEST(ArtnetOutput, PollsTheNodesGivenInTargetedModeForItsPortAddresses)
{
    for (const bool unicast : {true, false}) {
        ArtnetSettings setup = Driven::discovery();  // Port-Addresses 0x0010 and 0x0123
        if (unicast)
            setup.unicast = {Node};
        Driven driven(setup);
        driven.runWithout(1);
        const std::vector<SentDatagram> polls = withOpCode(driven.sent.take(), ArtOpPoll);
        ASSERT_EQ(polls.size(), 1u) << unicast;
        const Bytes& p = polls[0].bytes;
        ASSERT_TRUE(netdmx::ParseArtPoll(p)) << "a poll that nodes take";
        if (!unicast) {
            EXPECT_EQ(p.size(), 14u);
            EXPECT_EQ(p[12] & 0x20, 0) << "not targeted";
            continue;
        }
        ASSERT_EQ(p.size(), 18u);
        EXPECT_EQ(p[12] & 0x20, 0x20) << "Flags: Targeted Mode";
        EXPECT_EQ(p[12] & 0x02, 0x02) << "Flags: replies when the node changes, as before";
        EXPECT_EQ(highFirst(p, 14), 0x0123) << "TargetPortAddressTop";
        EXPECT_EQ(highFirst(p, 16), 0x0010) << "TargetPortAddressBottom";
    }
}

TEST(ArtnetOutput, FindsAndAnswersAnotherArtNetProgramOnItsOwnPC)
{
    Driven driven(Driven::discovery());
    driven.runSteady(1);
    // Its own poll and reply come back, and so do those of a visualiser on the same PC and port.
    driven.arrives(poll(), Bridge);
    driven.arrives(poll(), Bridge);
    const netdmx::ArtPollReplyPacket own = netdmx::EncodeArtPollReply(Bridge, 0, 7);
    driven.arrives(Bytes(own.begin(), own.end()), Bridge);
    const Bytes visualiser = ReplyBytes().ip(198, 18, 0, 1).switches(0, 1).shortName({'V', 'i', 's', 0}).ports(1, {{0x80, 0}}).bytes;
    driven.arrives(visualiser, Bridge);
    driven.runSteady(50);

    const std::vector<SentDatagram> sent = driven.sent.take();
    const std::vector<SentDatagram> replies = withOpCode(sent, ArtOpPollReply);
    ASSERT_EQ(replies.size(), 1u) << "one answer to this PC's address for its poll and ours";
    EXPECT_EQ(replies[0].to, Bridge);
    ASSERT_EQ(driven.logged.size(), 1u);
    EXPECT_EQ(driven.logged[0].line, "Art-Net: node 198.18.0.1 \"Vis\" found, Port-Address 16");
    const std::vector<SentDatagram> dmx = withOpCode(sent, ArtOpDmx);
    ASSERT_FALSE(dmx.empty());
    EXPECT_EQ(dmx[0].to, Bridge);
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
            ArtnetSettings setup;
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
    ArtnetSettings setup;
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

// ---- ArtSync and the pace, on the times the output names ----

struct Wake {
    Clock::time_point at;
    std::vector<SentDatagram> sent;
};

// A hand-over of `frame` at `at`, then the wakes that `output` asks for until `until`, as its
// thread wakes it; the wakes that sent anything.
std::vector<Wake> wakesAfter(ArtnetOutput& output, const Frame& frame, Clock::time_point at, Clock::time_point until)
{
    SentDatagrams sent;
    std::vector<Wake> wakes;
    for (auto now = at; now <= until;) {
        const auto next = output.send(&frame, now, sent.transmit());
        if (std::vector<SentDatagram> datagrams = sent.take(); !datagrams.empty())
            wakes.push_back({now, std::move(datagrams)});
        if (next <= now) {
            ADD_FAILURE() << "it would wake at once again";
            break;
        }
        now = next;
    }
    return wakes;
}

TEST(ArtnetOutput, SendsArtSyncToTheSubnetAfterTheArtDmxOfEachWakeThatUnicastsThem)
{
    struct Case {
        const char* what;
        std::vector<Ipv4> unicast;
        bool broadcast;
        bool sync;
        int nodes;  // that discovery finds outputting universe 1
        bool synced;
    };
    const std::vector<Case> cases = {
        {"unicast", {Node, address(198, 19, 0, 9)}, false, true, 0, true},
        {"discovery", {}, false, true, 1, true},
        {"without --artnet-sync", {Node}, false, false, 0, false},
        {"broadcast: never after ArtDmx by broadcast", {}, true, true, 0, false},
        {"discovery of 41 nodes: each by unicast, never by broadcast", {}, false, true, 41, true},
    };
    for (const Case& c : cases) {
        ArtnetSettings setup = Driven::discovery();
        setup.unicast = c.unicast;
        setup.broadcast = c.broadcast;
        setup.sync = c.sync;
        Driven driven(setup);
        for (int node = 0; node < c.nodes; ++node)
            driven.arrives(nodeReply(PortAddresses[0]), Node + static_cast<Ipv4>(node));
        driven.runWithout(1);  // the replies are taken
        driven.sent.take();

        std::vector<Wake> wakes;
        for (int version = 0; version < 3; ++version)
            for (Wake& wake : wakesAfter(driven.output, frameOf(version), Start + version * 200ms,
                                         Start + (version + 1) * 200ms - 1ns))
                wakes.push_back(std::move(wake));
        for (Wake& wake : wakesAfter(driven.output, frameOf(2), Start + 600ms, Start + 2400ms))
            wakes.push_back(std::move(wake));

        ASSERT_EQ(wakes.size(), 3u * 4 + 2) << c.what << ": three changes, their repeats, two keep-alives";
        for (const Wake& wake : wakes) {
            const std::vector<SentDatagram> syncs = withOpCode(wake.sent, ArtOpSync);
            ASSERT_EQ(syncs.size(), c.synced ? 1u : 0u) << c.what;
            const std::vector<SentDatagram> dmx = withOpCode(wake.sent, ArtOpDmx);
            EXPECT_FALSE(dmx.empty()) << c.what;
            for (const SentDatagram& d : dmx)
                EXPECT_EQ(d.to == SubnetBroadcast, c.broadcast) << c.what << ": ArtDmx to " << netdmx::Ipv4Text(d.to);
            if (!c.synced)
                continue;
            EXPECT_EQ(artOpCode(wake.sent.back().bytes), ArtOpSync) << c.what << ": after the ArtDmx";
            EXPECT_EQ(syncs[0].to, SubnetBroadcast) << c.what;
            EXPECT_EQ(syncs[0].port, 6454) << c.what;
            const netdmx::ArtSyncPacket artSync = netdmx::EncodeArtSync();
            EXPECT_EQ(syncs[0].bytes, Bytes(artSync.begin(), artSync.end()));
        }
    }
}

TEST(ArtnetOutput, SendsNoArtSyncWithoutArtDmx)
{
    ArtnetSettings setup = Driven::discovery();
    setup.sync = true;
    Driven driven(setup);
    driven.runWithout(50);  // polls, before the first frame
    driven.runSteady(200);  // no node found: no ArtDmx
    EXPECT_TRUE(withOpCode(driven.sent.take(), ArtOpSync).empty());
}

// Levels that change 5 ms or 30 ms after the last packet, a keep-alive, go at once: a keep-alive
// holds no change back. Levels that change 5 ms after a change wait until 22.7 ms after it, and
// then go with the newest. Both universes in one wake, then the ArtSync.
TEST(ArtnetOutput, SendsAChangeAtOnceOrAsSoonAsThePaceAllows)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds after;  // the last packet
        std::optional<std::chrono::milliseconds> changedBefore;  // a change handed over that long before
        Clock::duration sentAfter;
    };
    const std::vector<Case> cases = {
        {"5 ms after a keep-alive", 5ms, std::nullopt, 5ms},
        {"30 ms after a keep-alive", 30ms, std::nullopt, 30ms},
        {"5 ms after a change", 35ms, 5ms, 30ms + netdmx::SendSchedule::MinInterval},
    };
    for (const Case& c : cases) {
        ArtnetSettings setup = Driven::discovery();
        setup.unicast = {Node};
        setup.sync = true;
        Driven driven(setup);
        const std::vector<Wake> settling = wakesAfter(driven.output, frameOf(0), Start, Start + 1100ms);
        ASSERT_EQ(settling.size(), 5u) << "the first packets, three repeats, a keep-alive";
        const Clock::time_point lastPacket = settling.back().at;
        if (c.changedBefore) {
            const auto changed = lastPacket + c.after - *c.changedBefore;
            ASSERT_EQ(wakesAfter(driven.output, frameOf(5), changed, changed).size(), 1u) << c.what;
        }

        const std::vector<Wake> wakes = wakesAfter(driven.output, frameOf(1), lastPacket + c.after, lastPacket + 100ms);
        ASSERT_FALSE(wakes.empty()) << c.what;
        EXPECT_EQ(wakes[0].at - lastPacket, c.sentAfter) << c.what;
        ASSERT_EQ(wakes[0].sent.size(), 3u) << "both universes and the ArtSync";
        EXPECT_EQ(artDmxLevels(wakes[0].sent[0].bytes), frameOf(1)[0]);
        EXPECT_EQ(artDmxLevels(wakes[0].sent[1].bytes), frameOf(1)[1]);
        EXPECT_EQ(artOpCode(wakes[0].sent[2].bytes), ArtOpSync);
    }
}

}  // namespace
