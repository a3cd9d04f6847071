// The network output under a flood of other controllers' ArtDmx at Art-Net's port, on the
// loopback interface. Linux only: under Wine a read costs about 14 us (0.7 us here) and the
// test's own flood goes through the same wineserver, so a pass's budget reads too few of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "networkOutputOnLoopback.h"

namespace {

using namespace loopbackOutput;

TEST(NetworkOutput, KeepsItsNodeAndAnswersEveryPollUnderAFloodOfOtherArtDmx)
{
    // A node that also polls, on Art-Net's port of the bridge's own address (as in the case above,
    // what it sends goes to the broadcast address), and a desk that broadcasts universes to the
    // whole network at 4,000 packets a second, more than a read of 64 datagrams a pass (2,800 a
    // second) would take in.
    constexpr netdmx::Ipv4 Broadcast = address(127, 255, 255, 255);
    ArtnetPeer node(Loopback);
    ASSERT_TRUE(node.bound());
    Said said;
    Outputs output(onLoopback({}, netdmx::ArtnetSettings{}), said);
    ASSERT_FALSE(said.atLeast(1).empty()) << "the output did not start";

    std::atomic<bool> flooding{true};
    std::thread desk([&] {
        net::DatagramSocket socket;
        net::DatagramSocket::Settings settings;
        settings.localAddress = Loopback;
        settings.broadcast = true;
        std::string error;
        if (!socket.open(settings, error))
            return;
        netdmx::Levels levels{};
        auto next = Clock::now();
        for (std::uint16_t universe = 100; flooding;) {
            for (int i = 0; i < 4; ++i, universe = universe == 199 ? 100 : universe + 1) {
                const netdmx::ArtDmxPacket packet = netdmx::EncodeArtDmx(levels, universe, 1, 0);
                socket.sendTo(Broadcast, netdmx::ArtNetPort, packet.data(), packet.size(), error);
            }
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    });

    // Another program's poll: from the bridge's own address and port, but not with the bridge's own
    // bytes (this one asks for no replies on change), which would make it the bridge's own poll
    // heard back when it comes just after one of those.
    netdmx::ArtPollPacket poll = netdmx::EncodeArtPoll();
    poll[12] = 0;
    int polls = 0;
    int answered = 0;
    int dmxRounds = 0;
    for (int round = 0; round < 3; ++round) {  // a poll every 2.5 s, as controllers poll
        const auto roundEnd = Clock::now() + 2500ms;
        const Channels channels = channelsOf(round);
        output.handOver(channels.data());
        node.send(Broadcast, replyOutputting(127, 0, 0, 1, 1));
        node.send(Broadcast, poll);
        ++polls;
        std::this_thread::sleep_until(roundEnd);  // a broadcast poll's answer comes within 1 s
        const std::map<std::uint16_t, int> heard = node.drain();
        answered += heard.contains(netdmx::ArtOpPollReply) ? 1 : 0;
        dmxRounds += heard.contains(netdmx::ArtOpDmx) ? 1 : 0;
    }
    flooding = false;
    desk.join();
    EXPECT_EQ(answered, polls);
    EXPECT_EQ(dmxRounds, 3) << "the node gets its universe from the first round on";
    for (const auto& [line, alsoLog] : said.atLeast(2))
        EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
}

}  // namespace
