#include "netdmx/sacnParse.h"

#include <algorithm>
#include <array>

#include "netdmx/sacnLayout.h"

namespace netdmx {

namespace {

using namespace sacnLayout;

// Byte offsets of E1.31's data packet.
constexpr std::size_t PreambleAt = 0;
constexpr std::size_t PostambleAt = 2;
constexpr std::size_t IdentifierAt = 4;
constexpr std::size_t RootFlagsAndLengthAt = 16;
constexpr std::size_t RootVectorAt = 18;
constexpr std::size_t CidAt = 22;
constexpr std::size_t FramingFlagsAndLengthAt = 38;
constexpr std::size_t FramingVectorAt = 40;
constexpr std::size_t SourceNameAt = 44;
constexpr std::size_t SourceNameField = 64;
constexpr std::size_t PriorityAt = 108;
constexpr std::size_t SyncAddressAt = 109;
constexpr std::size_t SequenceAt = 111;
constexpr std::size_t OptionsAt = 112;
constexpr std::size_t UniverseAt = 113;
constexpr std::size_t DmpFlagsAndLengthAt = 115;
constexpr std::size_t DmpVectorAt = 117;
constexpr std::size_t AddressTypeAt = 118;
constexpr std::size_t FirstAddressAt = 119;
constexpr std::size_t IncrementAt = 121;
constexpr std::size_t ValueCountAt = 123;
constexpr std::size_t StartCodeAt = 125;

constexpr std::size_t MinimumSize = StartCodeAt + 1;
constexpr std::size_t MaximumSlots = 512;

constexpr std::uint8_t MaximumPriority = 200;
constexpr std::uint16_t MaximumUniverse = 63999;

std::uint16_t u16(std::span<const std::uint8_t> packet, std::size_t at)
{
    return static_cast<std::uint16_t>(packet[at] << 8 | packet[at + 1]);
}

std::uint32_t u32(std::span<const std::uint8_t> packet, std::size_t at)
{
    return std::uint32_t{u16(packet, at)} << 16 | u16(packet, at + 2);
}

// A PDU that starts at `at` runs to the packet's end: flags 0x7 and exactly that length.
bool runsToTheEnd(std::span<const std::uint8_t> packet, std::size_t at)
{
    const std::uint16_t flagsAndLength = u16(packet, at);
    return (flagsAndLength >> 12) == 0x7 && (flagsAndLength & 0x0FFF) == packet.size() - at;
}

std::string safeSourceName(std::span<const std::uint8_t> field)
{
    std::string name;
    for (std::size_t i = 0; i + 1 < field.size() && field[i] != 0; ++i)
        name.push_back(field[i] >= 0x20 && field[i] < 0x7F ? static_cast<char>(field[i]) : '?');
    return name;
}

}  // namespace

std::optional<SacnDataReceived> ParseSacnData(std::span<const std::uint8_t> packet)
{
    if (packet.size() < MinimumSize || packet.size() > MinimumSize + MaximumSlots)
        return std::nullopt;
    const bool wellFormed =
        u16(packet, PreambleAt) == 0x0010 && u16(packet, PostambleAt) == 0x0000
        && std::equal(AcnPacketIdentifier.begin(), AcnPacketIdentifier.end(), packet.begin() + IdentifierAt)
        && runsToTheEnd(packet, RootFlagsAndLengthAt) && u32(packet, RootVectorAt) == VectorRootE131Data
        && runsToTheEnd(packet, FramingFlagsAndLengthAt) && u32(packet, FramingVectorAt) == VectorE131DataPacket
        && packet[PriorityAt] <= MaximumPriority && u16(packet, UniverseAt) >= 1
        && u16(packet, UniverseAt) <= MaximumUniverse && runsToTheEnd(packet, DmpFlagsAndLengthAt)
        && packet[DmpVectorAt] == VectorDmpSetProperty && packet[AddressTypeAt] == DmpAddressAndDataType
        && u16(packet, FirstAddressAt) == 0x0000 && u16(packet, IncrementAt) == 0x0001
        && u16(packet, ValueCountAt) == packet.size() - StartCodeAt;
    if (!wellFormed)
        return std::nullopt;
    SacnDataReceived received;
    std::copy_n(packet.begin() + CidAt, received.cid.size(), received.cid.begin());
    received.sourceName = safeSourceName(packet.subspan(SourceNameAt, SourceNameField));
    received.priority = packet[PriorityAt];
    received.syncUniverse = u16(packet, SyncAddressAt);
    received.sequence = packet[SequenceAt];
    received.preview = (packet[OptionsAt] & OptionPreviewData) != 0;
    received.streamTerminated = (packet[OptionsAt] & OptionStreamTerminated) != 0;
    received.forceSynchronization = (packet[OptionsAt] & OptionForceSynchronization) != 0;
    received.universe = u16(packet, UniverseAt);
    received.startCode = packet[StartCodeAt];
    received.slots = packet.size() - MinimumSize;
    return received;
}

}  // namespace netdmx
