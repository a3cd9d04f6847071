// The strict reader of the end-to-end tests, proven on the program's own packets (by the book:
// no fault) and on the same packets with one field broken (named).
#include "strictDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"

namespace {

using namespace netdmxTest;
using Bytes = std::vector<std::uint8_t>;

template <typename Packet>
Bytes bytesOf(const Packet& packet)
{
    return Bytes(packet.begin(), packet.end());
}

Bytes sacnData(std::uint8_t startCode = 0)
{
    netdmx::SacnDataHeader header;
    header.cid = {1, 2, 3};
    header.sourceName = "Strict";
    header.sequence = 9;
    header.universe = 7;
    header.syncAddress = 70;
    header.forceSynchronization = true;
    netdmx::Levels slots{};
    slots.fill(startCode == 0xDD ? 100 : 255);
    return bytesOf(netdmx::EncodeSacnData(header, slots, startCode));
}

struct Case {
    const char* what;
    std::uint16_t port;
    Bytes bytes;
    std::function<void(Bytes&)> breakIt;
    std::string fault;  // part of the fault it names
};

TEST(StrictDecoder, TakesTheProgramsPacketsAndNamesEachBrokenField)
{
    const std::vector<std::uint16_t> universes{1, 2, 7};
    const Bytes discovery = netdmx::EncodeSacnDiscovery({}, "Strict", universes);
    const std::vector<Case> cases = {
        {"levels", 5568, sacnData(), [](Bytes& b) { b[1] = 0x11; }, "Preamble Size"},
        {"levels", 5568, sacnData(), [](Bytes& b) { b[17] ^= 1; }, "root layer length"},
        {"levels", 5568, sacnData(), [](Bytes& b) { b[108] = 201; }, "Priority"},
        {"levels", 5568, sacnData(), [](Bytes& b) { b[112] |= 0x01; }, "reserved Options"},
        {"levels", 5568, sacnData(), [](Bytes& b) { b[118] = 0xA0; }, "Address Type"},
        {"levels", 5568, sacnData(), [](Bytes& b) { b[124] ^= 1; }, "value count"},
        {"priorities", 5568, sacnData(0xDD), [](Bytes& b) { b[300] = 201; }, "per-channel priority"},
        {"sync", 5568, bytesOf(netdmx::EncodeSacnSync({}, 3, 70)), [](Bytes& b) { b[47] = 1; }, "Reserved"},
        {"sync", 5568, bytesOf(netdmx::EncodeSacnSync({}, 3, 70)), [](Bytes& b) { b[45] = b[46] = 0; },
         "Synchronization Address"},
        {"discovery", 5568, discovery, [](Bytes& b) { std::swap(b[120], b[122]), std::swap(b[121], b[123]); },
         "ascending"},
        {"discovery", 5568, discovery, [](Bytes& b) { b[113] ^= 2; }, "universe discovery layer length"},
        {"ArtDmx", 6454, bytesOf(netdmx::EncodeArtDmx({}, 0x123, 1, 0)), [](Bytes& b) { b[15] |= 0x80; }, "Net"},
        {"ArtDmx", 6454, bytesOf(netdmx::EncodeArtDmx({}, 0x123, 1, 0)), [](Bytes& b) { b[17] = 0xFF; }, "Length"},
        {"ArtSync", 6454, bytesOf(netdmx::EncodeArtSync()), [](Bytes& b) { b[13] = 1; }, "Aux"},
        {"ArtPoll", 6454, bytesOf(netdmx::EncodeArtPoll(16, 17)), [](Bytes& b) { b[15] = 0; }, "Bottom above Top"},
        {"ArtPollReply", 6454, bytesOf(netdmx::EncodeArtPollReply(0xC6120001, 0, 1)), [](Bytes& b) { b[14] = 0; },
         "Port"},
    };
    for (const Case& c : cases) {
        const strict::Decoded good = strict::Decode(c.port, c.bytes);
        EXPECT_NE(good.packet.index(), 0u) << c.what;
        EXPECT_TRUE(good.faults.empty()) << c.what << ": " << (good.faults.empty() ? "" : good.faults[0]);
        Bytes broken = c.bytes;
        c.breakIt(broken);
        const strict::Decoded bad = strict::Decode(c.port, broken);
        ASSERT_FALSE(bad.faults.empty()) << c.what << ", broken for " << c.fault;
        EXPECT_NE(bad.faults[0].find(c.fault), std::string::npos) << c.what << ": " << bad.faults[0];
    }
}

// A receiver on two networks hears each packet twice: copies, not repeats; two series of one
// universe under one CID interleave into gaps and repeats.
TEST(StrictDecoder, FollowsE131sSequenceRuleAcrossNetworks)
{
    const auto packet = [](std::uint8_t sequence) {
        Bytes bytes = sacnData();
        bytes[111] = sequence;
        return bytes;
    };
    const auto run = [&](const std::vector<std::uint8_t>& sequences) {
        strict::SequenceRule rule;
        for (const std::uint8_t sequence : sequences) {
            const Bytes bytes = packet(sequence);
            rule.data(std::get<strict::E131Data>(strict::Decode(5568, bytes).packet), bytes);
        }
        return rule;
    };
    const strict::SequenceRule one = run({1, 1, 2, 2, 3, 3, 4});
    EXPECT_EQ(one.taken(), 4);
    EXPECT_EQ(one.copies(), 3);
    EXPECT_EQ(one.gaps() + one.repeats(), 0);
    const strict::SequenceRule two = run({1, 40, 2, 41, 3, 42});
    EXPECT_GT(two.gaps() + two.repeats(), 0);
}

}  // namespace
