// The E1.31 packets byte by byte, against the layouts of the standard's tables (data packet:
// root, framing and DMP layers; synchronisation packet: root and framing layers; universe
// discovery packet: root, framing and discovery layers).
#include "netdmx/sacnPacket.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using netdmx::SacnDataHeader;
using Bytes = std::vector<std::uint8_t>;

// One field of a packet: where it starts and what it holds.
struct Field {
    const char* name;
    std::size_t offset;
    Bytes bytes;
};

Bytes text(std::string_view characters, std::size_t padTo)
{
    Bytes bytes(characters.begin(), characters.end());
    bytes.resize(padTo, 0);
    return bytes;
}

Bytes slice(const auto& packet, std::size_t offset, std::size_t length)
{
    return Bytes(packet.begin() + static_cast<long>(offset), packet.begin() + static_cast<long>(offset + length));
}

// Checks every field and that the fields, in order, cover the whole packet without a gap.
void expectLayout(const auto& packet, const std::vector<Field>& layout)
{
    std::size_t next = 0;
    for (const Field& field : layout) {
        EXPECT_EQ(field.offset, next) << field.name << " does not follow the field before it";
        EXPECT_EQ(slice(packet, field.offset, field.bytes.size()), field.bytes) << field.name;
        next = field.offset + field.bytes.size();
    }
    EXPECT_EQ(next, packet.size()) << "the layout does not cover the packet";
}

const netdmx::Uuid Cid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const Bytes CidBytes(Cid.begin(), Cid.end());
const Bytes AcnPacketIdentifier{0x41, 0x53, 0x43, 0x2D, 0x45, 0x31, 0x2E, 0x31, 0x37, 0x00, 0x00, 0x00};

SacnDataHeader referenceHeader()
{
    SacnDataHeader header;
    header.cid = Cid;
    header.sourceName = "Bridge A";
    header.priority = 150;
    header.sequence = 0x2A;
    header.universe = 0x1234;
    return header;
}

netdmx::Levels rampLevels()
{
    netdmx::Levels levels;
    std::iota(levels.begin(), levels.end(), std::uint8_t{7});
    return levels;
}

TEST(SacnDataPacket, HasTheLayoutOfTheStandard)
{
    const netdmx::Levels levels = rampLevels();
    const auto packet = netdmx::EncodeSacnData(referenceHeader(), levels);

    ASSERT_EQ(packet.size(), 638u);
    expectLayout(packet, {
        {"preamble size", 0, {0x00, 0x10}},
        {"post-amble size", 2, {0x00, 0x00}},
        {"ACN packet identifier", 4, AcnPacketIdentifier},
        {"root flags and length (622)", 16, {0x72, 0x6E}},
        {"root vector VECTOR_ROOT_E131_DATA", 18, {0x00, 0x00, 0x00, 0x04}},
        {"CID", 22, CidBytes},
        {"framing flags and length (600)", 38, {0x72, 0x58}},
        {"framing vector VECTOR_E131_DATA_PACKET", 40, {0x00, 0x00, 0x00, 0x02}},
        {"source name", 44, text("Bridge A", 64)},
        {"priority", 108, {150}},
        {"synchronization address", 109, {0x00, 0x00}},
        {"sequence number", 111, {0x2A}},
        {"options", 112, {0x00}},
        {"universe", 113, {0x12, 0x34}},
        {"DMP flags and length (523)", 115, {0x72, 0x0B}},
        {"DMP vector VECTOR_DMP_SET_PROPERTY", 117, {0x02}},
        {"address type and data type", 118, {0xA1}},
        {"first property address", 119, {0x00, 0x00}},
        {"address increment", 121, {0x00, 0x01}},
        {"property value count (513)", 123, {0x02, 0x01}},
        {"start code", 125, {0x00}},
        {"levels", 126, Bytes(levels.begin(), levels.end())},
    });
}

// A header field changed from the reference header: the bytes it shows in, and no other byte
// of the packet changes.
struct HeaderCase {
    std::string name;
    std::function<void(SacnDataHeader&)> change;
    std::size_t offset;
    Bytes bytes;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class SacnDataHeaderFields : public testing::TestWithParam<HeaderCase> {};

TEST_P(SacnDataHeaderFields, ShowInTheirOwnBytesOnly)
{
    const HeaderCase& c = GetParam();
    const netdmx::Levels levels = rampLevels();
    const auto reference = netdmx::EncodeSacnData(referenceHeader(), levels);
    SacnDataHeader header = referenceHeader();
    c.change(header);

    auto packet = netdmx::EncodeSacnData(header, levels);

    EXPECT_EQ(slice(packet, c.offset, c.bytes.size()), c.bytes);
    std::copy(reference.begin() + static_cast<long>(c.offset),
              reference.begin() + static_cast<long>(c.offset + c.bytes.size()),
              packet.begin() + static_cast<long>(c.offset));
    EXPECT_EQ(packet, reference) << "a byte outside the field changed";
}

const std::string Long(100, 'n');

INSTANTIATE_TEST_SUITE_P(
    Fields, SacnDataHeaderFields,
    testing::Values(
        HeaderCase{"PreviewData", [](auto& h) { h.preview = true; }, 112, {0x80}},
        HeaderCase{"StreamTerminated", [](auto& h) { h.streamTerminated = true; }, 112, {0x40}},
        HeaderCase{"PreviewAndTerminated", [](auto& h) { h.preview = h.streamTerminated = true; }, 112, {0xC0}},
        HeaderCase{"ForceSynchronization", [](auto& h) { h.forceSynchronization = true; }, 112, {0x20}},
        HeaderCase{"AllOptions", [](auto& h) { h.preview = h.streamTerminated = h.forceSynchronization = true; }, 112,
                   {0xE0}},
        HeaderCase{"SyncAddressFirst", [](auto& h) { h.syncAddress = 1; }, 109, {0x00, 0x01}},
        HeaderCase{"SyncAddressHighByte", [](auto& h) { h.syncAddress = 0x1B58; }, 109, {0x1B, 0x58}},
        HeaderCase{"SyncAddressLast", [](auto& h) { h.syncAddress = 63999; }, 109, {0xF9, 0xFF}},
        HeaderCase{"PriorityLowest", [](auto& h) { h.priority = 0; }, 108, {0}},
        HeaderCase{"PriorityHighest", [](auto& h) { h.priority = 200; }, 108, {200}},
        HeaderCase{"SequenceLast", [](auto& h) { h.sequence = 255; }, 111, {0xFF}},
        HeaderCase{"UniverseFirst", [](auto& h) { h.universe = 1; }, 113, {0x00, 0x01}},
        HeaderCase{"UniverseLast", [](auto& h) { h.universe = 63999; }, 113, {0xF9, 0xFF}},
        HeaderCase{"CidOther", [](auto& h) { h.cid[0] = 0xC0; h.cid[15] = 0x01; }, 22,
                   {0xC0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}},
        HeaderCase{"SourceNameEmpty", [](auto& h) { h.sourceName = ""; }, 44, Bytes(64, 0)},
        HeaderCase{"SourceName63BytesKeepsItsNul", [](auto& h) { h.sourceName = std::string_view(Long).substr(0, 63); },
                   44, text(Long.substr(0, 63), 64)},
        HeaderCase{"SourceName64BytesIsCut", [](auto& h) { h.sourceName = std::string_view(Long).substr(0, 64); },
                   44, text(Long.substr(0, 63), 64)},
        HeaderCase{"SourceNameLongIsCut", [](auto& h) { h.sourceName = Long; }, 44, text(Long.substr(0, 63), 64)}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// The per-channel priorities (start code 0xDD) in the data packet's layout: only the start code and
// the slots differ from a packet of levels.
TEST(SacnDataPacket, CarriesItsStartCodeBeforeTheSlots)
{
    const netdmx::Levels slots = rampLevels();
    const auto levels = netdmx::EncodeSacnData(referenceHeader(), slots);
    netdmx::Levels priorities{};
    priorities.fill(150);
    priorities[511] = 0;
    const auto packet = netdmx::EncodeSacnData(referenceHeader(), priorities, netdmx::SacnPrioritiesStartCode);

    EXPECT_EQ(slice(packet, 0, 125), slice(levels, 0, 125)) << "the same layers up to the start code";
    EXPECT_EQ(packet[125], 0xDD);
    EXPECT_EQ(slice(packet, 126, 512), Bytes(priorities.begin(), priorities.end()));
}

TEST(SacnSyncPacket, HasTheLayoutOfTheStandard)
{
    const auto packet = netdmx::EncodeSacnSync(Cid, 0x2A, 0x1B58);

    ASSERT_EQ(packet.size(), 49u);
    expectLayout(packet, {
        {"preamble size", 0, {0x00, 0x10}},
        {"post-amble size", 2, {0x00, 0x00}},
        {"ACN packet identifier", 4, AcnPacketIdentifier},
        {"root flags and length (33)", 16, {0x70, 0x21}},
        {"root vector VECTOR_ROOT_E131_EXTENDED", 18, {0x00, 0x00, 0x00, 0x08}},
        {"CID", 22, CidBytes},
        {"framing flags and length (11)", 38, {0x70, 0x0B}},
        {"framing vector VECTOR_E131_EXTENDED_SYNCHRONIZATION", 40, {0x00, 0x00, 0x00, 0x01}},
        {"sequence number", 44, {0x2A}},
        {"synchronization address", 45, {0x1B, 0x58}},
        {"reserved", 47, {0x00, 0x00}},
    });
}

TEST(SacnSyncPacket, CarriesItsSequenceAndAddress)
{
    struct Case {
        std::uint8_t sequence;
        std::uint16_t syncAddress;
        Bytes bytes;  // from offset 44
    };
    const std::vector<Case> cases = {
        {0, 1, {0x00, 0x00, 0x01}},
        {255, 63999, {0xFF, 0xF9, 0xFF}},
        {128, 256, {0x80, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const auto packet = netdmx::EncodeSacnSync(Cid, c.sequence, c.syncAddress);
        EXPECT_EQ(slice(packet, 44, 3), c.bytes) << int{c.sequence} << ", " << c.syncAddress;
        EXPECT_EQ(slice(packet, 47, 2), (Bytes{0x00, 0x00})) << "reserved";
    }
}

TEST(SacnSequence, CountsFromZeroAndWrapsAfter255)
{
    netdmx::SacnSequence sequence;
    for (int expected = 0; expected < 256; ++expected)
        ASSERT_EQ(sequence.next(), expected);
    EXPECT_EQ(sequence.next(), 0);
    EXPECT_EQ(sequence.next(), 1);
}

TEST(SacnDiscoveryPacket, HasTheLayoutOfTheStandard)
{
    const std::uint16_t universes[] = {7, 3};
    const auto packet = netdmx::EncodeSacnDiscovery(Cid, "Bridge A", universes);

    expectLayout(packet, {
        {"preamble size", 0, {0x00, 0x10}},
        {"post-amble size", 2, {0x00, 0x00}},
        {"ACN packet identifier", 4, AcnPacketIdentifier},
        {"root flags and length (108)", 16, {0x70, 0x6C}},
        {"root vector VECTOR_ROOT_E131_EXTENDED", 18, {0x00, 0x00, 0x00, 0x08}},
        {"CID", 22, CidBytes},
        {"framing flags and length (86)", 38, {0x70, 0x56}},
        {"framing vector VECTOR_E131_EXTENDED_DISCOVERY", 40, {0x00, 0x00, 0x00, 0x02}},
        {"source name", 44, text("Bridge A", 64)},
        {"reserved", 108, {0x00, 0x00, 0x00, 0x00}},
        {"discovery flags and length (12)", 112, {0x70, 0x0C}},
        {"discovery vector VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST", 114, {0x00, 0x00, 0x00, 0x01}},
        {"page", 118, {0x00}},
        {"last page", 119, {0x00}},
        {"universes, ascending", 120, {0x00, 0x03, 0x00, 0x07}},
    });
}

// The list and the three lengths that depend on it.
struct DiscoveryCase {
    std::string name;
    std::vector<std::uint16_t> universes;
    Bytes list;
    std::uint16_t rootLength;
    std::uint16_t framingLength;
    std::uint16_t discoveryLength;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class SacnDiscoveryList : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(SacnDiscoveryList, IsSortedAndSized)
{
    const DiscoveryCase& c = GetParam();
    const auto packet = netdmx::EncodeSacnDiscovery(Cid, "Bridge A", c.universes);

    ASSERT_EQ(packet.size(), 120 + c.list.size());
    EXPECT_EQ(slice(packet, 120, c.list.size()), c.list);
    auto flagsAndLength = [](std::uint16_t length) { return Bytes{std::uint8_t(0x70 | length >> 8), std::uint8_t(length)}; };
    EXPECT_EQ(slice(packet, 16, 2), flagsAndLength(c.rootLength));
    EXPECT_EQ(slice(packet, 38, 2), flagsAndLength(c.framingLength));
    EXPECT_EQ(slice(packet, 112, 2), flagsAndLength(c.discoveryLength));
}

Bytes bigEndianRange(std::uint16_t first, std::uint16_t last)
{
    Bytes bytes;
    for (unsigned u = first; u <= last; ++u)
        bytes.insert(bytes.end(), {std::uint8_t(u >> 8), std::uint8_t(u)});
    return bytes;
}

std::vector<std::uint16_t> descending(std::uint16_t from, std::uint16_t to)
{
    std::vector<std::uint16_t> universes;
    for (unsigned u = from; u >= to; --u)
        universes.push_back(static_cast<std::uint16_t>(u));
    return universes;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SacnDiscoveryList,
    testing::Values(
        DiscoveryCase{"InOrder", {1, 2}, {0x00, 0x01, 0x00, 0x02}, 108, 86, 12},
        DiscoveryCase{"Reversed", {2, 1}, {0x00, 0x01, 0x00, 0x02}, 108, 86, 12},
        DiscoveryCase{"HighByteDecides", {63999, 256, 255}, {0x00, 0xFF, 0x01, 0x00, 0xF9, 0xFF}, 110, 88, 14},
        DiscoveryCase{"Empty", {}, {}, 104, 82, 8},
        DiscoveryCase{"OnePageHoldsTheLowest512", descending(600, 1), bigEndianRange(1, 512), 1128, 1106, 1032}),
    [](const testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

TEST(SacnAddresses, MulticastGroupOfAUniverseIs239_255_Hi_Lo)
{
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> cases = {
        {1, 0xEFFF0001},      // 239.255.0.1
        {255, 0xEFFF00FF},    // 239.255.0.255
        {256, 0xEFFF0100},    // 239.255.1.0
        {63999, 0xEFFFF9FF},  // 239.255.249.255
    };
    for (const auto& [universe, address] : cases)
        EXPECT_EQ(netdmx::SacnMulticastAddress(universe), address) << "universe " << universe;
}

}  // namespace
