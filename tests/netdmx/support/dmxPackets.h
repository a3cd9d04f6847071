// The sACN and Art-Net packets among captured datagrams (packetCapture.h), read from their own
// bytes at the offsets E1.31 and Art-Net 4 give, not with the program's encoders: what the tests
// and benchmarks check of the program's packets.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packetCapture.h"

namespace netdmxTest {

// An E1.31 data packet: its universe, its start code and the values after it.
struct SacnData {
    std::uint16_t universe = 0;
    std::uint8_t startCode = 0;          // 0: levels; 0xDD: per-channel priorities
    std::vector<std::uint8_t> levels;    // the values after the start code
    std::array<std::uint8_t, 16> cid{};
    std::uint8_t priority = 0;
    std::uint16_t syncAddress = 0;       // 0: not synchronized
    std::uint8_t sequence = 0;
    bool streamTerminated = false;
};
// The data packet with `startCode` in `datagram` (to port 5568); nullopt for anything else.
std::optional<SacnData> sacnDataIn(const Datagram& datagram, std::uint8_t startCode = 0);

// An E1.31 synchronization packet (49 bytes: root vector 8, framing vector 1).
struct SacnSyncPacket {
    std::array<std::uint8_t, 16> cid{};
    std::uint8_t sequence = 0;
    std::uint16_t syncAddress = 0;
};
std::optional<SacnSyncPacket> sacnSyncIn(const Datagram& datagram);

// The multicast group of an sACN universe: 239.255.0.7 for universe 7.
std::string sacnGroup(std::uint16_t universe);

// Art-Net's OpCodes.
constexpr std::uint16_t ArtPollOp = 0x2000;
constexpr std::uint16_t ArtPollReplyOp = 0x2100;
constexpr std::uint16_t ArtDmxOp = 0x5000;
constexpr std::uint16_t ArtSyncOp = 0x5200;

// An Art-Net packet to Art-Net's port with `opCode`, read from its own bytes.
inline bool isArtnet(const Datagram& datagram, std::uint16_t opCode)
{
    const std::vector<std::uint8_t>& p = datagram.payload;
    return datagram.destinationPort == 6454 && p.size() >= 10 && std::equal(p.begin(), p.begin() + 8, "Art-Net") &&
           (p[8] | p[9] << 8) == opCode;
}

// An ArtDmx packet's Port-Address and levels.
struct ArtDmxData {
    std::uint16_t portAddress = 0;
    std::vector<std::uint8_t> levels;
};
std::optional<ArtDmxData> artDmxIn(const Datagram& datagram);

}  // namespace netdmxTest
