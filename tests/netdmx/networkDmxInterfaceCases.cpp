// The network DMX outputs end to end on their interfaces, the cases that both programs pass: both
// outputs on two networks at once, one of which goes down while the other carries on, and the
// multicast TTL of sACN's datagrams.
#include "networkDmxSharedCases.h"

#include <map>
#include <set>

using namespace std::chrono_literals;

namespace netdmxTest {

namespace {

using WallClock = std::chrono::system_clock;

// What of `frame` has arrived among `datagrams` at one link's node side: sACN universes 1 and 2
// by multicast and ArtDmx of Port-Addresses 0 and 1 to `broadcast`, each from `from` with the
// frame's levels; and the packets of both outputs that came from elsewhere or went elsewhere.
struct FrameOnLink {
    std::set<std::string> missing{"sACN universe 1", "sACN universe 2", "ArtDmx 0", "ArtDmx 1"};
    std::set<std::string> strays;
    WallClock::time_point lastArrival;  // of the four
};
FrameOnLink frameOnLink(const std::vector<Datagram>& datagrams, const std::string& from, const std::string& broadcast,
                        const Frame& frame)
{
    FrameOnLink seen;
    for (const Datagram& datagram : datagrams) {
        std::string what;
        std::string wanted;
        bool levels = false;
        if (const auto data = sacnDataIn(datagram); data && !data->streamTerminated) {
            what = "sACN universe " + std::to_string(data->universe);
            wanted = sacnGroup(data->universe);
            levels = (data->universe == 1 || data->universe == 2) && data->levels == frame.universe(data->universe);
        } else if (const auto dmx = artDmxIn(datagram)) {
            what = "ArtDmx " + std::to_string(dmx->portAddress);
            wanted = broadcast;
            levels = dmx->portAddress <= 1 && dmx->levels == frame.universe(dmx->portAddress + 1);
        } else {
            continue;
        }
        if (datagram.source != from || datagram.destination != wanted)
            seen.strays.insert(what + " from " + datagram.source + " to " + datagram.destination);
        else if (levels && seen.missing.erase(what) == 1)
            seen.lastArrival = std::max(seen.lastArrival, datagram.arrivedAt);
    }
    return seen;
}

}  // namespace

// Both outputs on two interfaces: each network carries all of both, from its own address. With
// the first interface down (its sends fail), the second still has every frame within a few
// passes of its acknowledgement; once it is up again the first carries the output again.
TEST_P(NetworkDmxOf, BothOutputsGoOutOnTwoNetworksAndOneDownHoldsUpNothingOnTheOther)
{
    ASSERT_NO_FATAL_FAILURE(addSecondNetwork());
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--artnet", "--artnet-broadcast", "--interface", bridgeInterface(0),
                                         "--interface", bridgeInterface(1)}));
    PacketCapture* const captures[] = {&atNode_, &atSecondNode_};
    const auto arrives = [&](int link, const Frame& frame, std::chrono::milliseconds timeout) {
        const auto check = [&](const std::vector<Datagram>& datagrams) {
            return frameOnLink(datagrams, bridgeSide(link).address, network_.broadcastAddress(link), frame);
        };
        const std::vector<Datagram> datagrams = captures[link]->takeUntil(
            [&](const std::vector<Datagram>& taken) { return check(taken).missing.empty(); }, timeout);
        return check(datagrams);
    };

    const Frame distinct = Frame::distinct();
    ASSERT_NO_FATAL_FAILURE(sendFrame(distinct));
    for (const int link : {0, 1}) {
        const FrameOnLink seen = arrives(link, distinct, 3s);
        EXPECT_TRUE(seen.missing.empty()) << "link " << link << " lacks " << listed(seen.missing) << "\nthe bridge printed:\n"
                                          << bridgeOutput();
        EXPECT_TRUE(seen.strays.empty()) << "link " << link << ": " << listed(seen.strays);
    }

    std::string error;
    ASSERT_TRUE(network_.setLinkUp(bridgeSide(0), false, error)) << error;
    for (int i = 0; i < 8; ++i) {
        const Frame frame = Frame::filled(static_cast<std::uint8_t>(100 + i));
        const auto sent = WallClock::now();  // the acknowledgement comes after this
        ASSERT_NO_FATAL_FAILURE(sendFrame(frame));
        const FrameOnLink seen = arrives(1, frame, 2s);
        ASSERT_TRUE(seen.missing.empty()) << "frame " << i << " with the first interface down: the second network "
                                          << "lacks " << listed(seen.missing) << "\nthe bridge printed:\n" << bridgeOutput();
        // One tick and a pass take at most 43 ms; the rest is frameSender's start and a loaded machine.
        EXPECT_LT(seen.lastArrival - sent, 400ms) << "frame " << i;
        EXPECT_TRUE(seen.strays.empty()) << listed(seen.strays);
    }

    ASSERT_TRUE(network_.setLinkUp(bridgeSide(0), true, error)) << error;
    const Frame back = Frame::filled(120);
    ASSERT_NO_FATAL_FAILURE(sendFrame(back));
    for (const int link : {0, 1}) {
        const FrameOnLink seen = arrives(link, back, 5s);
        EXPECT_TRUE(seen.missing.empty()) << "link " << link << " lacks " << listed(seen.missing)
                                          << " once the first interface is up again\nthe bridge printed:\n"
                                          << bridgeOutput();
    }
}

std::vector<SacnTtlCase> sacnTtlCases(Program program)
{
    return {
        {program, "Default", {}, 64},
        {program, "Five", {"--sacn-ttl", "5"}, 5},
    };
}

// Every multicast datagram, data and discovery alike, carries the TTL; a fresh socket's would
// be 1, which no router passes on.
TEST_P(SacnTtl, EveryMulticastDatagramCarriesIt)
{
    const SacnTtlCase& ttl = GetParam();
    std::vector<std::string> arguments{"--sacn", "--interface", bridgeInterface()};
    arguments.insert(arguments.end(), ttl.options.begin(), ttl.options.end());
    ASSERT_NO_FATAL_FAILURE(startBridge(arguments));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::distinct()));
    const std::vector<Datagram> datagrams = atNode_.takeUntil(
        [](const std::vector<Datagram>& taken) {
            std::set<std::uint16_t> universes;
            for (const Datagram& datagram : taken)
                if (const auto data = sacnDataIn(datagram))
                    universes.insert(data->universe);
            return universes.size() == 2;
        },
        3s);
    std::map<int, int> ttls;  // how many datagrams arrived with each TTL
    for (const Datagram& datagram : datagrams)
        if (datagram.destinationPort == 5568 && datagram.source == bridgeSide().address)
            ++ttls[datagram.ttl];
    ASSERT_FALSE(ttls.empty()) << "no sACN arrived; the bridge printed:\n" << bridgeOutput();
    std::string arrived;
    for (const auto& [value, datagramCount] : ttls)
        arrived += std::to_string(datagramCount) + " with TTL " + std::to_string(value) + "; ";
    EXPECT_EQ(ttls, (std::map<int, int>{{ttl.ttl, ttls.begin()->second}})) << "sACN datagrams arrived " << arrived;
}

}  // namespace netdmxTest
