#include "netdmx/artnetPacket.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "version/version.h"

namespace netdmx {
namespace {

constexpr std::array<std::uint8_t, 8> Id{'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
constexpr std::uint16_t ProtocolVersion = 14;

// Byte offsets of the Art-Net 4 document.
constexpr std::size_t OpCodeAt = 8;  // low byte first
constexpr std::size_t ProtVerAt = 10;  // high byte first; ArtPollReply has none

constexpr std::size_t DmxSequenceAt = 12;
constexpr std::size_t DmxPhysicalAt = 13;
constexpr std::size_t DmxSubUniAt = 14;
constexpr std::size_t DmxNetAt = 15;
constexpr std::size_t DmxLengthAt = 16;  // high byte first
constexpr std::size_t DmxDataAt = 18;

constexpr std::size_t PollFlagsAt = 12;
constexpr std::size_t PollDiagPriorityAt = 13;
constexpr std::size_t PollTargetTopAt = 14;     // high byte first
constexpr std::size_t PollTargetBottomAt = 16;  // high byte first

constexpr std::size_t ReplyIpAt = 10;
constexpr std::size_t ReplyPortAt = 14;  // low byte first
constexpr std::size_t ReplyVersInfoAt = 16;  // high byte first
constexpr std::size_t ReplyNetSwitchAt = 18;
constexpr std::size_t ReplySubSwitchAt = 19;
constexpr std::size_t ReplyOemAt = 20;  // high byte first
constexpr std::size_t ReplyEstaManAt = 24;  // low byte first
constexpr std::size_t ReplyShortNameAt = 26;
constexpr std::size_t ShortNameField = 18;
constexpr std::size_t ReplyLongNameAt = 44;
constexpr std::size_t LongNameField = 64;
constexpr std::size_t ReplyNodeReportAt = 108;
constexpr std::size_t NodeReportField = 64;
constexpr std::size_t ReplyNumPortsAt = 172;  // high byte first
constexpr std::size_t ReplyPortTypesAt = 174;
constexpr std::size_t ReplySwOutAt = 190;
constexpr std::size_t ReplyStyleAt = 200;
constexpr std::size_t ReplyBindIpAt = 207;
constexpr std::size_t ReplyBindIndexAt = 211;
constexpr std::size_t ReplyStatus2At = 212;
constexpr std::size_t MaxPorts = 4;
// PortTypes: bit 7, the port can output data from the network; bits 5-0, the protocol.
constexpr std::uint8_t PortCanOutput = 0x80;
constexpr std::uint8_t PortProtocol = 0x3F;
constexpr std::uint8_t PortProtocolDmx512 = 0x00;

// ArtPoll Flags bit 1: send an ArtPollReply whenever the node's settings change, so that a node
// given other Port-Addresses is followed at once rather than at the next poll. Diagnostics (bit 2)
// stay off: the bridge shows none.
constexpr std::uint8_t PollReplyOnChange = 0x02;
// Flags bit 5: only nodes with a Port-Address between TargetPortAddressBottom and Top reply.
constexpr std::uint8_t PollTargetedMode = 0x20;
// DpCritical: with diagnostics off it is ignored, and where another controller asks for
// diagnostics, nodes take the lowest priority polled for; ours does not lower it.
constexpr std::uint8_t PollDiagPriority = 0xE0;

// OemUnknown: the bridge has no OEM code of its own.
constexpr std::uint16_t BridgeOem = 0x00FF;
// 0x0000 is ESTA's own manufacturer code, not "none": the bridge has no code of its own and
// carries ESTA's, as products without one do (0x7FF0-0x7FFF are for prototypes).
constexpr std::uint16_t BridgeEstaMan = 0x0000;
constexpr std::uint8_t StyleController = 0x01;
constexpr std::uint8_t RootBindIndex = 1;
// Status2 bit 3: Port-Addresses of 15 bits (Art-Net 3 and 4).
constexpr std::uint8_t Status2PortAddress15Bit = 0x08;
constexpr std::string_view BridgeShortName = "LumetoNet bridge";
constexpr std::string_view BridgeLongName = ApplicationTitle;
// NodeReport "#xxxx [yyyy] text": RcPowerOk and a decimal count of the replies.
constexpr unsigned NodeReportPowerOk = 0x0001;

template <std::size_t N>
void putId(std::array<std::uint8_t, N>& packet, std::uint16_t opCode)
{
    std::copy(Id.begin(), Id.end(), packet.begin());
    packet[OpCodeAt] = static_cast<std::uint8_t>(opCode & 0xFF);
    packet[OpCodeAt + 1] = static_cast<std::uint8_t>(opCode >> 8);
}

template <std::size_t N>
void putHighFirst(std::array<std::uint8_t, N>& packet, std::size_t at, std::uint16_t value)
{
    packet[at] = static_cast<std::uint8_t>(value >> 8);
    packet[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

template <std::size_t N>
void putAddress(std::array<std::uint8_t, N>& packet, std::size_t at, Ipv4 address)
{
    for (std::size_t i = 0; i < 4; ++i)
        packet[at + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
}

// NUL-padded; the caller's text leaves room for the NUL.
template <std::size_t N>
void putText(std::array<std::uint8_t, N>& packet, std::size_t at, std::string_view text)
{
    std::copy(text.begin(), text.end(), packet.begin() + static_cast<std::ptrdiff_t>(at));
}

bool hasHeader(std::span<const std::uint8_t> packet, std::uint16_t opCode)
{
    return ArtOpCode(packet) == opCode;
}

// The byte at `at`, or 0 beyond the packet's end: a short packet lacks the later fields.
std::uint8_t byteAt(std::span<const std::uint8_t> packet, std::size_t at)
{
    return at < packet.size() ? packet[at] : 0;
}

// A name for a log line: up to the NUL, never more than the field less its last byte (the
// field's NUL), anything but printable ASCII as '?'.
std::string safeName(std::span<const std::uint8_t> packet, std::size_t at, std::size_t field)
{
    std::string name;
    for (std::size_t i = 0; i < field - 1; ++i) {
        const std::uint8_t c = byteAt(packet, at + i);
        if (c == 0)
            break;
        name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return name;
}

}  // namespace

std::uint8_t NextArtDmxSequence(std::uint8_t sequence)
{
    return sequence == 255 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

ArtDmxPacket EncodeArtDmx(const Levels& levels, std::uint16_t portAddress, std::uint8_t sequence,
                          std::uint8_t physical)
{
    ArtDmxPacket packet{};
    putId(packet, ArtOpDmx);
    putHighFirst(packet, ProtVerAt, ProtocolVersion);
    packet[DmxSequenceAt] = sequence;
    packet[DmxPhysicalAt] = physical;
    packet[DmxSubUniAt] = static_cast<std::uint8_t>(portAddress & 0xFF);
    packet[DmxNetAt] = static_cast<std::uint8_t>((portAddress & MaxPortAddress) >> 8);
    putHighFirst(packet, DmxLengthAt, static_cast<std::uint16_t>(UniverseSize));
    std::copy(levels.begin(), levels.end(), packet.begin() + DmxDataAt);
    return packet;
}

ArtSyncPacket EncodeArtSync()
{
    ArtSyncPacket packet{};
    putId(packet, ArtOpSync);
    putHighFirst(packet, ProtVerAt, ProtocolVersion);
    // Aux1 and Aux2 are sent as zero.
    return packet;
}

ArtPollPacket EncodeArtPoll()
{
    ArtPollPacket packet{};
    putId(packet, ArtOpPoll);
    putHighFirst(packet, ProtVerAt, ProtocolVersion);
    packet[PollFlagsAt] = PollReplyOnChange;
    packet[PollDiagPriorityAt] = PollDiagPriority;
    return packet;
}

ArtTargetedPollPacket EncodeArtPoll(std::uint16_t bottom, std::uint16_t top)
{
    ArtTargetedPollPacket packet{};
    const ArtPollPacket plain = EncodeArtPoll();
    std::copy(plain.begin(), plain.end(), packet.begin());
    packet[PollFlagsAt] |= PollTargetedMode;
    putHighFirst(packet, PollTargetTopAt, static_cast<std::uint16_t>(top & MaxPortAddress));
    putHighFirst(packet, PollTargetBottomAt, static_cast<std::uint16_t>(bottom & MaxPortAddress));
    return packet;
}

ArtPollReplyPacket EncodeArtPollReply(Ipv4 address, std::uint16_t firmwareVersion,
                                      std::uint32_t replyCount)
{
    static_assert(BridgeShortName.size() < ShortNameField && BridgeLongName.size() < LongNameField);
    ArtPollReplyPacket packet{};
    putId(packet, ArtOpPollReply);
    putAddress(packet, ReplyIpAt, address);
    packet[ReplyPortAt] = static_cast<std::uint8_t>(ArtNetPort & 0xFF);
    packet[ReplyPortAt + 1] = static_cast<std::uint8_t>(ArtNetPort >> 8);
    putHighFirst(packet, ReplyVersInfoAt, firmwareVersion);
    // NetSwitch and SubSwitch 0, no UBEA, Status1 0: nothing to report.
    putHighFirst(packet, ReplyOemAt, BridgeOem);
    packet[ReplyEstaManAt] = static_cast<std::uint8_t>(BridgeEstaMan & 0xFF);
    packet[ReplyEstaManAt + 1] = static_cast<std::uint8_t>(BridgeEstaMan >> 8);
    putText(packet, ReplyShortNameAt, BridgeShortName);
    putText(packet, ReplyLongNameAt, BridgeLongName);
    char report[NodeReportField];
    const int length = std::snprintf(report, sizeof report, "#%04x [%04lu] running", NodeReportPowerOk,
                                     static_cast<unsigned long>(replyCount % 10000));
    putText(packet, ReplyNodeReportAt, std::string_view(report, static_cast<std::size_t>(length)));
    // NumPorts 0, so no port fields; a MAC address of zeros (not known here).
    packet[ReplyStyleAt] = StyleController;
    // Not part of a larger product: the root of its own binding.
    putAddress(packet, ReplyBindIpAt, address);
    packet[ReplyBindIndexAt] = RootBindIndex;
    packet[ReplyStatus2At] = Status2PortAddress15Bit;
    return packet;
}

bool IsBridgeArtPollReply(std::span<const std::uint8_t> packet, Ipv4 address, std::uint16_t firmwareVersion)
{
    const ArtPollReplyPacket own = EncodeArtPollReply(address, firmwareVersion, 0);
    const auto report = static_cast<std::ptrdiff_t>(ReplyNodeReportAt);
    const auto afterReport = static_cast<std::ptrdiff_t>(ReplyNodeReportAt + NodeReportField);
    return packet.size() == own.size() && std::equal(own.begin(), own.begin() + report, packet.begin())
           && std::equal(own.begin() + afterReport, own.end(), packet.begin() + afterReport);
}

std::optional<std::uint16_t> ArtOpCode(std::span<const std::uint8_t> packet)
{
    if (packet.size() < OpCodeAt + 2 || !std::equal(Id.begin(), Id.end(), packet.begin()))
        return std::nullopt;
    return static_cast<std::uint16_t>(packet[OpCodeAt] | packet[OpCodeAt + 1] << 8);
}

std::optional<ArtPollRequest> ParseArtPoll(std::span<const std::uint8_t> packet)
{
    if (packet.size() < ArtPollSize || !hasHeader(packet, ArtOpPoll)
        || (packet[ProtVerAt] << 8 | packet[ProtVerAt + 1]) < ProtocolVersion)
        return std::nullopt;
    return ArtPollRequest{packet[PollFlagsAt], packet[PollDiagPriorityAt]};
}

std::optional<ArtNodeReply> ParseArtPollReply(std::span<const std::uint8_t> packet)
{
    if (packet.size() < ArtPollReplyMinimumSize || !hasHeader(packet, ArtOpPollReply))
        return std::nullopt;
    ArtNodeReply reply;
    for (std::size_t i = 0; i < 4; ++i)
        reply.address = (reply.address << 8) | byteAt(packet, ReplyIpAt + i);
    reply.shortName = safeName(packet, ReplyShortNameAt, ShortNameField);
    reply.longName = safeName(packet, ReplyLongNameAt, LongNameField);
    reply.netSwitch = byteAt(packet, ReplyNetSwitchAt);
    reply.subSwitch = byteAt(packet, ReplySubSwitchAt);
    reply.bindIndex = byteAt(packet, ReplyBindIndexAt);
    const unsigned numPorts = byteAt(packet, ReplyNumPortsAt) << 8 | byteAt(packet, ReplyNumPortsAt + 1);
    const auto base = static_cast<std::uint16_t>((reply.netSwitch & 0x7F) << 8 | (reply.subSwitch & 0x0F) << 4);
    for (std::size_t i = 0; i < std::min<std::size_t>(numPorts, MaxPorts); ++i) {
        const std::uint8_t type = byteAt(packet, ReplyPortTypesAt + i);
        const bool output = (type & PortCanOutput) != 0 && (type & PortProtocol) == PortProtocolDmx512;
        const auto portAddress = static_cast<std::uint16_t>(base | (byteAt(packet, ReplySwOutAt + i) & 0x0F));
        reply.ports.push_back({output, portAddress});
    }
    return reply;
}

std::optional<ArtDmxReceived> ParseArtDmx(std::span<const std::uint8_t> packet)
{
    if (packet.size() < DmxDataAt || !hasHeader(packet, ArtOpDmx)
        || (packet[ProtVerAt] << 8 | packet[ProtVerAt + 1]) < ProtocolVersion || packet[DmxNetAt] > (MaxPortAddress >> 8))
        return std::nullopt;
    const auto length = static_cast<std::uint16_t>(packet[DmxLengthAt] << 8 | packet[DmxLengthAt + 1]);
    if (length < 1 || length > UniverseSize || packet.size() < DmxDataAt + length)
        return std::nullopt;
    return ArtDmxReceived{packet[DmxSequenceAt], packet[DmxPhysicalAt],
                          static_cast<std::uint16_t>(packet[DmxNetAt] << 8 | packet[DmxSubUniAt]), length};
}

}  // namespace netdmx
