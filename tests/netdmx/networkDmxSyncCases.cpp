// The network DMX outputs' synchronization end to end, the cases that both programs pass: sACN's
// sync packet after the data of every pass, by multicast and by unicast, and Art-Net's ArtSync
// after the ArtDmx; olad, which does not synchronize, still gets every frame.
#include "networkDmxSharedCases.h"

#include <set>
#include <utility>
#include <variant>

#include "strictDecoder.h"

using namespace std::chrono_literals;

namespace netdmxTest {

namespace {

// One packet of a pass as it arrived: a universe's data, or the sync packet after them.
struct PassPacket {
    bool sync = false;
    std::uint16_t universe = 0;  // of data
};

// Whether the data of every pass is followed by one sync packet, from `passes` in the order
// they arrived: each sync packet comes after data, and between two of them each universe's data
// comes at most once (a pass without its sync packet would show its universes twice). Only data
// at the very end, whose sync packet may be on its way, may lack one.
::testing::AssertionResult everyPassEndsInASync(const std::vector<PassPacket>& passes)
{
    std::set<std::uint16_t> pending;  // universes since the last sync
    int syncs = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (passes[i].sync) {
            if (pending.empty())
                return ::testing::AssertionFailure() << "packet " << i << ": a sync packet without data before it";
            pending.clear();
            ++syncs;
        } else if (!pending.insert(passes[i].universe).second) {
            return ::testing::AssertionFailure() << "packet " << i << ": universe " << passes[i].universe
                                                 << " twice without a sync packet between";
        }
    }
    if (syncs < 3)
        return ::testing::AssertionFailure() << "only " << syncs << " sync packets";
    return ::testing::AssertionSuccess();
}

const Frame& frameNumber(int i)
{
    static const Frame frames[] = {Frame::distinct(), Frame::filled(42), Frame::with({{2, 9}, {600, 3}})};
    return frames[i];
}

}  // namespace

std::vector<SacnSyncCase> sacnSyncCases(Program program)
{
    return {
        {program, "Multicast", false},
        {program, "Unicast", true},
    };
}

// --sacn-sync 7: the data packets carry the synchronization address 7, and after those of each
// pass comes one sync packet with a sequence of its own, to universe 7's group or to the unicast
// address.
TEST_P(SacnSync, EveryPassEndsInASyncPacketAndOladStillGetsEveryFrame)
{
    const bool unicast = GetParam().unicast;
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    std::vector<std::string> arguments{"--sacn", "--interface", bridgeInterface(), "--sacn-sync", "7"};
    if (unicast)
        arguments.insert(arguments.end(), {"--sacn-unicast", nodeSide().address});
    ASSERT_NO_FATAL_FAILURE(startBridge(arguments));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(sendFrame(frameNumber(i)));
        EXPECT_TRUE(oladShows(frameNumber(i))) << "frame " << i;
    }

    std::vector<PassPacket> passes;
    std::set<std::string> wrong;
    std::optional<std::array<std::uint8_t, 16>> cid;
    std::optional<std::uint8_t> lastSequence;
    const std::string syncTo = unicast ? nodeSide().address : sacnGroup(7);
    strict::SequenceRule rule;
    int syncs = 0;
    for (const Datagram& datagram : atNode_.take()) {
        if (datagram.source != bridgeSide().address)
            continue;
        // Each packet by E1.31's tables, and its sequence, data and sync alike, by its rule.
        const strict::Decoded decoded = strict::Decode(datagram.destinationPort, datagram.payload);
        for (const std::string& fault : decoded.faults)
            wrong.insert(fault);
        if (const auto* data = std::get_if<strict::E131Data>(&decoded.packet))
            rule.data(*data, datagram.payload);
        if (const auto* sync = std::get_if<strict::E131Sync>(&decoded.packet)) {
            rule.sync(*sync, datagram.payload);
            ++syncs;
        }
        if (const auto data = sacnDataIn(datagram); data && !data->streamTerminated) {
            passes.push_back({false, data->universe});
            cid = data->cid;
            if (data->syncAddress != 7)
                wrong.insert("data of universe " + std::to_string(data->universe) + " with synchronization address " +
                             std::to_string(data->syncAddress));
        } else if (const auto sync = sacnSyncIn(datagram)) {
            passes.push_back({true, 0});
            if (sync->syncAddress != 7)
                wrong.insert("a sync packet of address " + std::to_string(sync->syncAddress));
            if (datagram.destination != syncTo)
                wrong.insert("a sync packet to " + datagram.destination);
            if (cid && sync->cid != *cid)
                wrong.insert("a sync packet with another CID than the data's");
            if (lastSequence && sync->sequence != static_cast<std::uint8_t>(*lastSequence + 1))
                wrong.insert("sync sequence " + std::to_string(sync->sequence) + " after " +
                             std::to_string(*lastSequence));
            lastSequence = sync->sequence;
        }
    }
    EXPECT_TRUE(everyPassEndsInASync(passes));
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
    EXPECT_GE(syncs, 3) << "sync packets by the book";
    EXPECT_EQ(rule.gaps(), 0);
    EXPECT_EQ(rule.repeats() + rule.copies(), 0);
}

// --artnet-sync: after the ArtDmx of each pass, to the node found by unicast, one ArtSync of 14
// bytes to the subnet's broadcast address; each packet by Art-Net 4's tables.
TEST_P(NetworkDmxOf, ArtnetSendsAnArtSyncAfterTheArtDmxOfEveryPass)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Artnet, {0, 1}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--artnet", "--interface", bridgeInterface(), "--artnet-sync"}));
    EXPECT_TRUE(printsLine({"Art-Net: node " + nodeSide().address + " \"olad node\" found, Port-Address 1"}, 5s));
    atNode_.take();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(sendFrame(frameNumber(i)));
        EXPECT_TRUE(oladShows(frameNumber(i))) << "frame " << i;
    }

    std::vector<PassPacket> passes;
    std::set<std::string> wrong;
    bool unicastSince = false;  // an ArtDmx by unicast since the last ArtSync
    for (const Datagram& datagram : atNode_.take()) {
        if (datagram.source != bridgeSide().address)
            continue;
        const strict::Decoded decoded = strict::Decode(datagram.destinationPort, datagram.payload);
        for (const std::string& fault : decoded.faults)
            wrong.insert(fault);
        if (std::holds_alternative<strict::ArtDmx>(decoded.packet))
            unicastSince = unicastSince || datagram.destination == nodeSide().address;
        if (std::holds_alternative<strict::ArtSync>(decoded.packet) && !std::exchange(unicastSince, false))
            wrong.insert("an ArtSync without an ArtDmx by unicast before it");
        if (const auto dmx = artDmxIn(datagram)) {
            passes.push_back({false, dmx->portAddress});
        } else if (isArtnet(datagram, ArtSyncOp)) {
            passes.push_back({true, 0});
            const std::vector<std::uint8_t> fields(datagram.payload.begin() + 10, datagram.payload.end());
            if (fields != std::vector<std::uint8_t>{0, 14, 0, 0})
                wrong.insert("an ArtSync of " + std::to_string(datagram.payload.size()) + " bytes, not ProtVer 14 and "
                             "two Aux bytes of 0");
            if (datagram.destination != network_.broadcastAddress())
                wrong.insert("an ArtSync to " + datagram.destination);
        }
    }
    EXPECT_TRUE(everyPassEndsInASync(passes));
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
}

}  // namespace netdmxTest
