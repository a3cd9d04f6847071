#include "dmxPackets.h"

namespace netdmxTest {

namespace {

std::uint16_t bigEndian16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bigEndian16(bytes, at)} << 16 | bigEndian16(bytes, at + 2);
}

std::array<std::uint8_t, 16> cidAt(const std::vector<std::uint8_t>& bytes)
{
    std::array<std::uint8_t, 16> cid{};
    std::copy(bytes.begin() + 22, bytes.begin() + 38, cid.begin());
    return cid;
}

constexpr std::uint32_t RootData = 4, RootExtended = 8;
constexpr std::uint32_t FramingData = 2, FramingSync = 1;

}  // namespace

// E1.31's layout: the root layer's vector at 18, the CID at 22, the framing layer's vector at 40;
// a data packet's priority at 108, synchronization address at 109, sequence at 111, options at 112
// (0x40: Stream_Terminated), universe at 113, property value count at 123 (the start code and the
// values), the start code at 125 and the values from 126.
std::optional<SacnData> sacnDataIn(const Datagram& datagram, std::uint8_t startCode)
{
    const std::vector<std::uint8_t>& p = datagram.payload;
    if (datagram.destinationPort != 5568 || p.size() < 126 || bigEndian32(p, 18) != RootData ||
        bigEndian32(p, 40) != FramingData || p[125] != startCode)
        return std::nullopt;
    const std::size_t count = bigEndian16(p, 123);
    if (count < 1 || p.size() < 125 + count)
        return std::nullopt;
    SacnData data;
    data.universe = bigEndian16(p, 113);
    data.startCode = startCode;
    data.levels.assign(p.begin() + 126, p.begin() + 125 + static_cast<std::ptrdiff_t>(count));
    data.cid = cidAt(p);
    data.priority = p[108];
    data.syncAddress = bigEndian16(p, 109);
    data.sequence = p[111];
    data.streamTerminated = (p[112] & 0x40) != 0;
    return data;
}

// The synchronization packet: the framing layer's sequence at 44, synchronization address at 45,
// two reserved bytes after it.
std::optional<SacnSyncPacket> sacnSyncIn(const Datagram& datagram)
{
    const std::vector<std::uint8_t>& p = datagram.payload;
    if (datagram.destinationPort != 5568 || p.size() != 49 || bigEndian32(p, 18) != RootExtended ||
        bigEndian32(p, 40) != FramingSync)
        return std::nullopt;
    return SacnSyncPacket{cidAt(p), p[44], bigEndian16(p, 45)};
}

std::string sacnGroup(std::uint16_t universe)
{
    return "239.255." + std::to_string(universe >> 8) + "." + std::to_string(universe & 0xFF);
}

// ArtDmx: the Port-Address at 14 (low byte first), the length at 16 (high byte first), the levels
// from 18.
std::optional<ArtDmxData> artDmxIn(const Datagram& datagram)
{
    const std::vector<std::uint8_t>& p = datagram.payload;
    if (!isArtnet(datagram, ArtDmxOp) || p.size() < 18)
        return std::nullopt;
    const std::size_t length = bigEndian16(p, 16);
    if (p.size() < 18 + length)
        return std::nullopt;
    return ArtDmxData{static_cast<std::uint16_t>((p[15] & 0x7F) << 8 | p[14]),
                      {p.begin() + 18, p.begin() + 18 + static_cast<std::ptrdiff_t>(length)}};
}

}  // namespace netdmxTest
