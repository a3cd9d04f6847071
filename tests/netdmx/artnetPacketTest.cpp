#include "netdmx/artnetPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "artnetReplyBytes.h"

namespace netdmx {
void PrintTo(const ArtNodePort& port, std::ostream* os)
{
    *os << (port.output ? "output " : "no output ") << port.portAddress;
}
}  // namespace netdmx

namespace {

using netdmx::ArtNodePort;

template <typename Packet>
Bytes slice(const Packet& packet, std::size_t at, std::size_t count)
{
    return Bytes(packet.begin() + static_cast<long>(at), packet.begin() + static_cast<long>(at + count));
}

// A text field as it lies in a packet: the text, then NULs to the field's size.
Bytes field(const std::string& text, std::size_t size)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0x00);
    return bytes;
}

// ---- ArtDmx ----

struct DmxCase {
    std::string name;
    std::uint16_t portAddress;
    std::uint8_t subUni;  // byte 14
    std::uint8_t net;     // byte 15
};

void PrintTo(const DmxCase& c, std::ostream* os) { *os << c.name; }

class ArtDmxTable : public testing::TestWithParam<DmxCase> {};

TEST_P(ArtDmxTable, LaysOutTheHeaderAndTheLevels)
{
    const DmxCase& c = GetParam();
    netdmx::Levels levels;
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 7 + 3);

    const netdmx::ArtDmxPacket packet = netdmx::EncodeArtDmx(levels, c.portAddress, 0x2A, 1);

    ASSERT_EQ(packet.size(), 530u);
    EXPECT_EQ(slice(packet, 0, 8), ArtNetId);
    EXPECT_EQ(slice(packet, 8, 2), (Bytes{0x00, 0x50})) << "OpDmx, low byte first";
    EXPECT_EQ(slice(packet, 10, 2), (Bytes{0x00, 14})) << "ProtVer 14, high byte first";
    EXPECT_EQ(packet[12], 0x2A) << "Sequence";
    EXPECT_EQ(packet[13], 1) << "Physical";
    EXPECT_EQ(packet[14], c.subUni) << "SubUni";
    EXPECT_EQ(packet[15], c.net) << "Net";
    EXPECT_EQ(slice(packet, 16, 2), (Bytes{0x02, 0x00})) << "Length 512, high byte first";
    EXPECT_EQ(slice(packet, 18, 512), Bytes(levels.begin(), levels.end()));
}

INSTANTIATE_TEST_SUITE_P(
    PortAddresses, ArtDmxTable,
    testing::Values(DmxCase{"Zero", 0x0000, 0x00, 0x00}, DmxCase{"One", 0x0001, 0x01, 0x00},
                    DmxCase{"SubNetAndUniverse", 0x00FF, 0xFF, 0x00}, DmxCase{"NetOne", 0x0100, 0x00, 0x01},
                    DmxCase{"Mixed", 0x1234, 0x34, 0x12}, DmxCase{"Highest", 0x7FFF, 0xFF, 0x7F},
                    DmxCase{"Bit15IsNotPartOfIt", 0x8001, 0x01, 0x00}),
    [](const testing::TestParamInfo<DmxCase>& info) { return info.param.name; });

TEST(ArtDmxSequence, CountsFrom1To255AndWrapsTo1NeverTo0)
{
    EXPECT_EQ(netdmx::NextArtDmxSequence(0), 1) << "the first packet";
    EXPECT_EQ(netdmx::NextArtDmxSequence(1), 2);
    EXPECT_EQ(netdmx::NextArtDmxSequence(254), 255);
    EXPECT_EQ(netdmx::NextArtDmxSequence(255), 1);

    std::uint8_t sequence = 1;
    for (int i = 0; i < 255; ++i) {
        sequence = netdmx::NextArtDmxSequence(sequence);
        ASSERT_NE(sequence, 0) << "after " << i + 1 << " steps";
    }
    EXPECT_EQ(sequence, 1) << "a whole round is 255 packets";
}

// ---- ArtPoll ----

TEST(ArtSync, IsTheFourteenBytesOfOpSyncWithAuxZero)
{
    const netdmx::ArtSyncPacket packet = netdmx::EncodeArtSync();
    ASSERT_EQ(packet.size(), 14u);
    EXPECT_EQ(slice(packet, 0, 8), ArtNetId);
    EXPECT_EQ(slice(packet, 8, 2), (Bytes{0x00, 0x52})) << "OpSync, low byte first";
    EXPECT_EQ(slice(packet, 10, 2), (Bytes{0x00, 14})) << "ProtVer 14, high byte first";
    EXPECT_EQ(slice(packet, 12, 2), (Bytes{0x00, 0x00})) << "Aux1, Aux2";
    EXPECT_EQ(netdmx::ArtOpCode(packet), netdmx::ArtOpSync);
}

TEST(ArtPoll, IsTheFourteenBytesOfAControllersPoll)
{
    Bytes expected = ArtNetId;
    expected.insert(expected.end(), {0x00, 0x20,  // OpPoll, low byte first
                                     0x00, 14,    // ProtVer
                                     0x02,        // Flags: reply when the node's settings change
                                     0xE0});      // DiagPriority: DpCritical
    const netdmx::ArtPollPacket packet = netdmx::EncodeArtPoll();
    EXPECT_EQ(Bytes(packet.begin(), packet.end()), expected);
}

// ---- The bridge's ArtPollReply ----

TEST(BridgeArtPollReply, FillsTheArtNet4FieldsAtTheirOffsets)
{
    const netdmx::ArtPollReplyPacket packet = netdmx::EncodeArtPollReply(0xC6120001, 0x0102, 7);

    ASSERT_EQ(packet.size(), 239u);
    EXPECT_EQ(slice(packet, 0, 8), ArtNetId);
    EXPECT_EQ(slice(packet, 8, 2), (Bytes{0x00, 0x21})) << "OpPollReply, low byte first";
    EXPECT_EQ(slice(packet, 10, 4), (Bytes{198, 18, 0, 1})) << "IP";
    EXPECT_EQ(slice(packet, 14, 2), (Bytes{0x36, 0x19})) << "Port 6454, low byte first";
    EXPECT_EQ(slice(packet, 16, 2), (Bytes{0x01, 0x02})) << "VersInfoH, VersInfoL";
    EXPECT_EQ(slice(packet, 18, 2), (Bytes{0x00, 0x00})) << "NetSwitch, SubSwitch";
    EXPECT_EQ(slice(packet, 20, 2), (Bytes{0x00, 0xFF})) << "OemHi, Oem: OemUnknown";
    EXPECT_EQ(slice(packet, 22, 2), (Bytes{0x00, 0x00})) << "UbeaVersion, Status1";
    EXPECT_EQ(slice(packet, 24, 2), (Bytes{0x00, 0x00})) << "EstaManLo, EstaManHi";
    EXPECT_EQ(slice(packet, 26, 18), field("LumetoNet bridge", 18)) << "ShortName";
    EXPECT_EQ(slice(packet, 44, 64), field("Receive Data From LumetoNet", 64)) << "LongName";
    EXPECT_EQ(slice(packet, 108, 64), field("#0001 [0007] running", 64)) << "NodeReport";
    EXPECT_EQ(slice(packet, 172, 2), (Bytes{0x00, 0x00})) << "NumPorts";
    EXPECT_EQ(slice(packet, 174, 26), Bytes(26, 0x00)) << "PortTypes to the spare bytes";
    EXPECT_EQ(packet[200], 0x01) << "Style: StController";
    EXPECT_EQ(slice(packet, 201, 6), Bytes(6, 0x00)) << "MAC";
    EXPECT_EQ(slice(packet, 207, 4), (Bytes{198, 18, 0, 1})) << "BindIp";
    EXPECT_EQ(packet[211], 1) << "BindIndex: the root";
    EXPECT_EQ(packet[212], 0x08) << "Status2: 15-bit Port-Addresses";
    EXPECT_EQ(slice(packet, 213, 26), Bytes(26, 0x00)) << "the rest";
}

TEST(BridgeArtPollReply, NodeReportCounterKeepsFourDigits)
{
    EXPECT_EQ(slice(netdmx::EncodeArtPollReply(1, 0, 9999), 108, 12), field("#0001 [9999]", 12));
    EXPECT_EQ(slice(netdmx::EncodeArtPollReply(1, 0, 10000), 108, 12), field("#0001 [0000]", 12));
}

TEST(BridgeArtPollReply, ParsesAsAControllerWithoutPorts)
{
    const auto packet = netdmx::EncodeArtPollReply(0xC6120001, 0x0102, 0);
    const auto reply = netdmx::ParseArtPollReply(packet);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, 0xC6120001u);
    EXPECT_EQ(reply->shortName, "LumetoNet bridge");
    EXPECT_EQ(reply->netSwitch, 0);
    EXPECT_EQ(reply->subSwitch, 0);
    EXPECT_EQ(reply->bindIndex, 1);
    EXPECT_TRUE(reply->ports.empty());
    EXPECT_FALSE(netdmx::ParseArtPoll(packet)) << "not a poll";
}

// ---- Parsing replies ----

TEST(ParseArtPollReply, ReadsAddressNameSwitchesBindIndexAndPorts)
{
    const Bytes name = {'D', 'i', 'm', 'm', 'e', 'r', ' ', 'r', 'a', 'c', 'k', 0x00};
    // PortTypes: output DMX512, input only, input and output of DMX512, nothing; SwOut's high
    // nibble and NetSwitch's bit 7, SubSwitch's high nibble are not part of the Port-Address.
    const ReplyBytes bytes = ReplyBytes()
                                 .ip(198, 18, 0, 20)
                                 .switches(0x85, 0x1A)
                                 .shortName(name)
                                 .ports(4, {{0x80, 0x01}, {0x40, 0x02}, {0xC0, 0x13}, {0x00, 0x04}})
                                 .bindIndex(3);

    const auto reply = netdmx::ParseArtPollReply(bytes.bytes);

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, 0xC6120014u);
    EXPECT_EQ(reply->shortName, "Dimmer rack");
    EXPECT_EQ(reply->netSwitch, 0x85);
    EXPECT_EQ(reply->subSwitch, 0x1A);
    EXPECT_EQ(reply->bindIndex, 3);
    EXPECT_EQ(reply->ports,
              (std::vector<ArtNodePort>{{true, 0x05A1}, {false, 0x05A2}, {true, 0x05A3}, {false, 0x05A4}}));
}

struct PortCountCase {
    std::string name;
    std::uint8_t numPortsHigh;
    std::uint8_t numPortsLow;
    std::size_t ports;
};

void PrintTo(const PortCountCase& c, std::ostream* os) { *os << c.name; }

class ReplyPortCount : public testing::TestWithParam<PortCountCase> {};

TEST_P(ReplyPortCount, ReadsNumPortsPortsAndNeverMoreThanFour)
{
    const PortCountCase& c = GetParam();
    ReplyBytes bytes = ReplyBytes().ports(0, {{0x80, 0}, {0x80, 1}, {0x80, 2}, {0x80, 3}});
    bytes.bytes[172] = c.numPortsHigh;
    bytes.bytes[173] = c.numPortsLow;
    const auto reply = netdmx::ParseArtPollReply(bytes.bytes);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->ports.size(), c.ports);
    for (std::size_t i = 0; i < c.ports; ++i)
        EXPECT_EQ(reply->ports[i].portAddress, i);
}

INSTANTIATE_TEST_SUITE_P(
    NumPorts, ReplyPortCount,
    testing::Values(PortCountCase{"None", 0, 0, 0}, PortCountCase{"Two", 0, 2, 2}, PortCountCase{"Four", 0, 4, 4},
                    PortCountCase{"FiveIsFour", 0, 5, 4}, PortCountCase{"255IsFour", 0, 255, 4},
                    PortCountCase{"HighByteSetIsFour", 1, 0, 4}),
    [](const testing::TestParamInfo<PortCountCase>& info) { return info.param.name; });

struct NameCase {
    std::string name;
    Bytes field;  // the 18 bytes of ShortName
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ReplyShortName : public testing::TestWithParam<NameCase> {};

TEST_P(ReplyShortName, IsAtMost17PrintableBytesUpToTheNul)
{
    const NameCase& c = GetParam();
    ASSERT_EQ(c.field.size(), 18u);
    ReplyBytes bytes = ReplyBytes().shortName(c.field);
    bytes.bytes[44] = 'X';  // LongName follows at once: never part of the short name
    const auto reply = netdmx::ParseArtPollReply(bytes.bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->shortName, c.expected);
}

Bytes filled(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(18, 0x00);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReplyShortName,
    testing::Values(NameCase{"Empty", Bytes(18, 0x00), ""}, NameCase{"Short", filled("Node 1"), "Node 1"},
                    NameCase{"SeventeenBytes", filled("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOPQ"},
                    NameCase{"NoNulAtAll", Bytes(18, 'Z'), std::string(17, 'Z')},
                    NameCase{"StopsAtTheFirstNul", {'a', 'b', 0, 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             "ab"},
                    NameCase{"ControlAndNonAsciiBytes",
                             {'a', '\n', 0x1B, 0x7F, 0xC3, 0xA9, 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             "a?????z"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ParseArtPollReply, TakesA207ByteReplyWithoutReadingBeyondIt)
{
    // The bytes after the 207th hold a BindIndex, but the datagram ends before them.
    const ReplyBytes whole =
        ReplyBytes().ip(10, 0, 0, 9).switches(0x01, 0x02).ports(1, {{0x80, 0x03}}).bindIndex(9);
    const std::span<const std::uint8_t> datagram(whole.bytes.data(), 207);

    const auto reply = netdmx::ParseArtPollReply(datagram);

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, 0x0A000009u);
    EXPECT_EQ(reply->bindIndex, 0) << "a field the packet lacks is zero";
    EXPECT_EQ(reply->ports, (std::vector<ArtNodePort>{{true, 0x0123}}));
}

TEST(ParseArtPollReply, ReadsEachBindIndexPartOfABoundNodeOnItsOwn)
{
    // Art-Net 4's preferred way: one port per reply, the parts told apart by BindIndex.
    const std::vector<std::pair<std::uint8_t, std::uint16_t>> parts{{1, 0x0010}, {2, 0x0011}, {3, 0x0222}};
    for (const auto& [bindIndex, portAddress] : parts) {
        const ReplyBytes bytes = ReplyBytes()
                                     .ip(198, 18, 0, 30)
                                     .switches(static_cast<std::uint8_t>(portAddress >> 8),
                                               static_cast<std::uint8_t>((portAddress >> 4) & 0x0F))
                                     .ports(1, {{0x80, static_cast<std::uint8_t>(portAddress & 0x0F)}})
                                     .bindIndex(bindIndex);
        const auto reply = netdmx::ParseArtPollReply(bytes.bytes);
        ASSERT_TRUE(reply) << "part " << int(bindIndex);
        EXPECT_EQ(reply->address, 0xC612001Eu);
        EXPECT_EQ(reply->bindIndex, bindIndex);
        EXPECT_EQ(reply->ports, (std::vector<ArtNodePort>{{true, portAddress}})) << "part " << int(bindIndex);
    }
}

// ---- What the parsers ignore ----

Bytes withBytes(Bytes bytes, std::size_t at, const Bytes& replacement)
{
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}

Bytes poll(std::size_t size)
{
    Bytes bytes = ArtNetId;
    bytes.insert(bytes.end(), {0x00, 0x20, 0x00, 14, 0x06, 0x10});
    bytes.resize(size, 0x00);
    return bytes;
}

struct IgnoredCase {
    std::string name;
    Bytes packet;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class Ignored : public testing::TestWithParam<IgnoredCase> {};

TEST_P(Ignored, IsNeitherAPollNorAReply)
{
    const Bytes& packet = GetParam().packet;
    EXPECT_FALSE(netdmx::ParseArtPoll(packet));
    EXPECT_FALSE(netdmx::ParseArtPollReply(packet));
}

const Bytes fullReply = ReplyBytes().ip(198, 18, 0, 20).ports(1, {{0x80, 1}}).bytes;

INSTANTIATE_TEST_SUITE_P(
    Packets, Ignored,
    testing::Values(
        IgnoredCase{"Empty", {}}, IgnoredCase{"IdOnly", ArtNetId},
        IgnoredCase{"ReplyOf206Bytes", Bytes(fullReply.begin(), fullReply.begin() + 206)},
        IgnoredCase{"PollOf11Bytes", poll(11)},
        IgnoredCase{"PollOf13Bytes", poll(13)},
        IgnoredCase{"PollOfProtocolVersion13", withBytes(poll(14), 11, {13})},
        IgnoredCase{"PollOfProtocolVersion0", withBytes(poll(14), 10, {0, 0})},
        IgnoredCase{"ReplyWithoutTheIdsNul", withBytes(fullReply, 7, {'!'})},
        IgnoredCase{"ReplyWithALowerCaseId", withBytes(fullReply, 0, {'a', 'R', 'T'})},
        IgnoredCase{"ReplyOpCodeHighByteFirst", withBytes(fullReply, 8, {0x21, 0x00})},
        IgnoredCase{"PollOpCodeHighByteFirst", withBytes(poll(14), 8, {0x20, 0x00})},
        IgnoredCase{"ArtDmx", [] {
                        const netdmx::ArtDmxPacket dmx = netdmx::EncodeArtDmx({}, 1, 1, 0);
                        return Bytes(dmx.begin(), dmx.end());
                    }()},
        IgnoredCase{"ArtDmxOpCodeOnAReply", withBytes(fullReply, 8, {0x00, 0x50})},
        IgnoredCase{"OpAddress", withBytes(poll(107), 8, {0x00, 0x60})},
        IgnoredCase{"NoArtNetAtAll", Bytes(300, 0x41)}),
    [](const testing::TestParamInfo<IgnoredCase>& info) { return info.param.name; });

TEST(ParseArtPoll, TakesPollsOf14BytesOrMoreOfVersion14OrLater)
{
    struct Case {
        std::size_t size;
        std::uint8_t versionHigh;
        std::uint8_t versionLow;
    };
    for (const Case c : {Case{14, 0, 14}, Case{22, 0, 14}, Case{14, 0, 15}, Case{14, 1, 0}}) {
        const auto request = netdmx::ParseArtPoll(withBytes(poll(c.size), 10, {c.versionHigh, c.versionLow}));
        ASSERT_TRUE(request) << c.size << " bytes";
        EXPECT_EQ(request->flags, 0x06) << c.size << " bytes";
        EXPECT_EQ(request->diagPriority, 0x10) << c.size << " bytes";
    }
    const auto ours = netdmx::EncodeArtPoll();
    EXPECT_TRUE(netdmx::ParseArtPoll(ours)) << "the bridge's own poll";
}

TEST(ParseArtPollReply, CountsOnlyPortsThatOutputDmx512)
{
    struct Case {
        std::uint8_t portTypes;
        bool output;
    };
    // Bit 7 output, bit 6 input; bits 5-0 the protocol: DMX512, MIDI, Avab, Colortran CMX, ADB 62.5,
    // Art-Net, DALI.
    for (const Case c : {Case{0x80, true}, Case{0xC0, true}, Case{0x40, false}, Case{0x81, false},
                         Case{0x82, false}, Case{0x83, false}, Case{0x84, false}, Case{0x85, false},
                         Case{0x86, false}, Case{0x00, false}}) {
        const Bytes bytes = ReplyBytes().ports(1, {{c.portTypes, 0x01}}).bytes;
        const auto reply = netdmx::ParseArtPollReply(bytes);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->ports.size(), 1u);
        EXPECT_EQ(reply->ports[0].output, c.output) << std::hex << int{c.portTypes};
    }
}

TEST(ArtOpCode, ReadsTheOpCodeOfAnyArtNetPacketAndNothingElse)
{
    const netdmx::ArtDmxPacket dmx = netdmx::EncodeArtDmx({}, 1, 1, 0);
    EXPECT_EQ(netdmx::ArtOpCode(dmx), netdmx::ArtOpDmx);
    EXPECT_EQ(netdmx::ArtOpCode(poll(10)), netdmx::ArtOpPoll);
    EXPECT_EQ(netdmx::ArtOpCode(fullReply), netdmx::ArtOpPollReply);
    EXPECT_FALSE(netdmx::ArtOpCode(poll(9)));
    EXPECT_FALSE(netdmx::ArtOpCode(withBytes(fullReply, 7, {'!'})));
}

TEST(BridgeArtPollReply, IsKnownAgainWhateverItsCountButNotAnotherNodes)
{
    constexpr netdmx::Ipv4 Bridge = 0xC6120001;
    const netdmx::ArtPollReplyPacket own = netdmx::EncodeArtPollReply(Bridge, 0x0102, 4711);
    EXPECT_TRUE(netdmx::IsBridgeArtPollReply(own, Bridge, 0x0102));
    EXPECT_FALSE(netdmx::IsBridgeArtPollReply(own, Bridge + 1, 0x0102)) << "another address";
    EXPECT_FALSE(netdmx::IsBridgeArtPollReply(own, Bridge, 0x0103)) << "another version";
    EXPECT_FALSE(netdmx::IsBridgeArtPollReply(withBytes(Bytes(own.begin(), own.end()), 173, {1}), Bridge, 0x0102))
        << "a node with a port";
    EXPECT_FALSE(netdmx::IsBridgeArtPollReply(Bytes(own.begin(), own.end() - 1), Bridge, 0x0102)) << "shorter";
}


// ---- ArtDmx that arrives ----

Bytes artDmx(std::uint16_t portAddress, std::uint8_t sequence = 7, std::uint8_t physical = 1)
{
    const netdmx::ArtDmxPacket dmx = netdmx::EncodeArtDmx({}, portAddress, sequence, physical);
    return Bytes(dmx.begin(), dmx.end());
}

// An ArtDmx of `slots` slots: the Length field says so and the packet holds them.
Bytes artDmxOf(std::size_t slots)
{
    Bytes bytes = withBytes(artDmx(0), 16, {static_cast<std::uint8_t>(slots >> 8), static_cast<std::uint8_t>(slots)});
    bytes.resize(18 + slots);
    return bytes;
}

TEST(ParseArtDmx, ReadsThePortAddressFromNetAndSubUniAndTheLength)
{
    struct Case {
        Bytes packet;
        std::uint16_t portAddress;
        std::uint16_t length;
    };
    for (const Case& c : {Case{artDmx(0), 0, 512}, Case{artDmx(0x7FFF), 0x7FFF, 512}, Case{artDmx(0x0123), 0x0123, 512},
                          Case{artDmxOf(2), 0, 2}, Case{artDmxOf(1), 0, 1}, Case{artDmxOf(511), 0, 511},
                          Case{withBytes(artDmxOf(24), 10, {0, 15}), 0, 24}}) {
        const auto dmx = netdmx::ParseArtDmx(c.packet);
        ASSERT_TRUE(dmx) << c.packet.size() << " bytes";
        EXPECT_EQ(dmx->portAddress, c.portAddress);
        EXPECT_EQ(dmx->length, c.length);
        EXPECT_EQ(dmx->sequence, 7);
        EXPECT_EQ(dmx->physical, 1);
    }
}

TEST(ParseArtDmx, RefusesAnythingButAWholeArtDmxOfVersion14OrLater)
{
    const Bytes whole = artDmx(0);
    Bytes longer = whole;
    longer.push_back(0);
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"nothing", {}},
        {"the header only", Bytes(whole.begin(), whole.begin() + 18)},
        {"fewer slots than Length says", Bytes(whole.begin(), whole.end() - 1)},
        {"Length 0", artDmxOf(0)},
        {"Length 513", withBytes(longer, 16, {0x02, 0x01})},
        {"a Net of 8 bits", withBytes(whole, 15, {0x80})},
        {"protocol version 13", withBytes(whole, 10, {0, 13})},
        {"a poll's OpCode", withBytes(whole, 8, {0x00, 0x20})},
        {"not Art-Net", withBytes(whole, 0, {'a'})},
    };
    for (const auto& [what, packet] : refused)
        EXPECT_FALSE(netdmx::ParseArtDmx(packet)) << what;
    EXPECT_TRUE(netdmx::ParseArtDmx(longer)) << "bytes after the slots";
}

}  // namespace
