// E1.31 data packets as they arrive: the fields read at the standard's offsets, and every packet
// that is not a well-formed data packet refused, without a read beyond its end.
#include "netdmx/sacnParse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netdmx/sacnPacket.h"
#include "sacnSlots.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const netdmx::Uuid Cid{0x6f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x49, 0x78, 0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf9};

Bytes dataPacket(bool terminated = false, bool preview = false)
{
    netdmx::SacnDataHeader header;
    header.cid = Cid;
    header.sourceName = "Console A";
    header.priority = 120;
    header.sequence = 42;
    header.universe = 258;
    header.streamTerminated = terminated;
    header.preview = preview;
    const auto packet = netdmx::EncodeSacnData(header, netdmx::Levels{});
    return Bytes(packet.begin(), packet.end());
}

void put16(Bytes& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The packet with `slots` data slots after the start code: every length field follows.
Bytes withSlots(std::size_t slots)
{
    return WithSacnSlots(dataPacket(), slots);
}

// The packet handed over in a buffer of exactly its size: a read beyond it is AddressSanitizer's.
std::optional<netdmx::SacnDataReceived> parse(const Bytes& bytes)
{
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return netdmx::ParseSacnData(std::span(exact.get(), bytes.size()));
}

TEST(ParseSacnData, ReadsWhoSendsWhichUniverseAtTheStandardsOffsets)
{
    const auto packet = parse(dataPacket());
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->cid, Cid);
    EXPECT_EQ(packet->sourceName, "Console A");
    EXPECT_EQ(packet->priority, 120);
    EXPECT_EQ(packet->sequence, 42);
    EXPECT_EQ(packet->universe, 258);
    EXPECT_EQ(packet->syncUniverse, 0);
    EXPECT_EQ(packet->startCode, 0);
    EXPECT_EQ(packet->slots, 512u);
    EXPECT_FALSE(packet->streamTerminated);
    EXPECT_FALSE(packet->preview);
    EXPECT_FALSE(packet->forceSynchronization);

    EXPECT_TRUE(parse(dataPacket(true))->streamTerminated);
    EXPECT_TRUE(parse(dataPacket(false, true))->preview);
}

struct Accepted {
    const char* what;
    std::function<void(Bytes&)> change;
    std::function<void(const netdmx::SacnDataReceived&)> check;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.what; }

class ParseSacnDataTakes : public testing::TestWithParam<Accepted> {};

TEST_P(ParseSacnDataTakes, AWellFormedVariant)
{
    Bytes bytes = dataPacket();
    GetParam().change(bytes);
    const auto packet = parse(bytes);
    ASSERT_TRUE(packet);
    GetParam().check(*packet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSacnDataTakes,
    testing::Values(
        Accepted{"per-channel priority start code", [](Bytes& b) { b[125] = 0xDD; },
                 [](const auto& p) { EXPECT_EQ(p.startCode, 0xDD); }},
        Accepted{"no data slots", [](Bytes& b) { b = withSlots(0); }, [](const auto& p) { EXPECT_EQ(p.slots, 0u); }},
        Accepted{"24 data slots", [](Bytes& b) { b = withSlots(24); }, [](const auto& p) { EXPECT_EQ(p.slots, 24u); }},
        Accepted{"priority 200", [](Bytes& b) { b[108] = 200; }, [](const auto& p) { EXPECT_EQ(p.priority, 200); }},
        Accepted{"universe 63999", [](Bytes& b) { put16(b, 113, 63999); },
                 [](const auto& p) { EXPECT_EQ(p.universe, 63999); }},
        Accepted{"synchronised, forced", [](Bytes& b) { put16(b, 109, 7000), b[112] = 0x20; },
                 [](const auto& p) {
                     EXPECT_EQ(p.syncUniverse, 7000);
                     EXPECT_TRUE(p.forceSynchronization);
                 }},
        Accepted{"a name of 64 bytes without its NUL: 63 of them",
                 [](Bytes& b) { std::fill(b.begin() + 44, b.begin() + 108, 'n'); },
                 [](const auto& p) { EXPECT_EQ(p.sourceName, std::string(63, 'n')); }},
        Accepted{"control and non-ASCII bytes in the name",
                 [](Bytes& b) { b[44] = 0x1B, b[45] = 0xC3, b[46] = 0xA9, b[47] = 0x7F; },
                 [](const auto& p) { EXPECT_EQ(p.sourceName, "????ole A"); }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct Refused {
    const char* what;
    std::function<void(Bytes&)> change;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class ParseSacnDataRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ParseSacnDataRefuses, AnythingButAWellFormedDataPacket)
{
    Bytes bytes = dataPacket();
    GetParam().change(bytes);
    EXPECT_FALSE(parse(bytes)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSacnDataRefuses,
    testing::Values(
        Refused{"nothing", [](Bytes& b) { b.clear(); }},
        Refused{"cut before the start code", [](Bytes& b) { b.resize(125); }},
        Refused{"cut inside the levels, lengths unchanged", [](Bytes& b) { b.resize(400); }},
        Refused{"one byte more than the lengths say", [](Bytes& b) { b.push_back(0); }},
        Refused{"more than 512 slots", [](Bytes& b) { b = withSlots(513); }},
        Refused{"preamble size", [](Bytes& b) { b[1] = 0x11; }},
        Refused{"post-amble size", [](Bytes& b) { b[3] = 0x01; }},
        Refused{"ACN packet identifier", [](Bytes& b) { b[8] = 'X'; }},
        Refused{"root flags", [](Bytes& b) { b[16] = static_cast<std::uint8_t>((b[16] & 0x0F) | 0x30); }},
        Refused{"root length", [](Bytes& b) { put16(b, 16, 0x7000 | 621); }},
        Refused{"universe discovery's root vector", [](Bytes& b) { b[21] = 0x08; }},
        Refused{"framing length", [](Bytes& b) { put16(b, 38, 0x7000 | 599); }},
        Refused{"framing vector", [](Bytes& b) { b[43] = 0x01; }},
        Refused{"priority 201", [](Bytes& b) { b[108] = 201; }},
        Refused{"universe 0", [](Bytes& b) { put16(b, 113, 0); }},
        Refused{"universe 64000", [](Bytes& b) { put16(b, 113, 64000); }},
        Refused{"DMP flags", [](Bytes& b) { b[115] = static_cast<std::uint8_t>(b[115] & 0x0F); }},
        Refused{"DMP length", [](Bytes& b) { put16(b, 115, 0x7000 | 522); }},
        Refused{"DMP vector", [](Bytes& b) { b[117] = 0x01; }},
        Refused{"address and data type", [](Bytes& b) { b[118] = 0xA2; }},
        Refused{"first property address", [](Bytes& b) { put16(b, 119, 1); }},
        Refused{"address increment", [](Bytes& b) { put16(b, 121, 2); }},
        Refused{"property value count", [](Bytes& b) { put16(b, 123, 512); }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ParseSacnData, RefusesTheBridgesOwnUniverseDiscoveryPacket)
{
    const std::uint16_t universes[] = {1, 2};
    EXPECT_FALSE(parse(netdmx::EncodeSacnDiscovery(Cid, "Bridge", universes)));
}

}  // namespace
