// An ArtDmx of `length` slots (1..512), its Length field and size to match: a controller that
// sends only its first channels sends such packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "netdmx/artnetPacket.h"

inline std::vector<std::uint8_t> ArtDmxOfLength(const netdmx::Levels& levels, std::uint16_t portAddress,
                                                std::size_t length)
{
    const netdmx::ArtDmxPacket packet = netdmx::EncodeArtDmx(levels, portAddress, 1, 0);
    const std::size_t dataAt = netdmx::ArtDmxSize - netdmx::UniverseSize;
    std::vector<std::uint8_t> bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(dataAt + length));
    bytes[dataAt - 2] = static_cast<std::uint8_t>(length >> 8);
    bytes[dataAt - 1] = static_cast<std::uint8_t>(length);
    return bytes;
}
