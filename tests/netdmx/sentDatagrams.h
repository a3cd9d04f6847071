// What the network outputs send, as their tests read it: a capture to hand an output as its
// Transmit, and the fields of the sACN and Art-Net packets that the tests look at, read at the
// offsets of E1.31 and of the Art-Net 4 document.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "netdmx/ipv4.h"
#include "netdmx/levels.h"
#include "netdmx/transmit.h"

#include "artnetReplyBytes.h"

struct SentDatagram {
    netdmx::Ipv4 to = 0;
    int port = 0;
    std::vector<std::uint8_t> bytes;
};

// Owned by the test's thread, as the outputs it drives by hand are.
class SentDatagrams {
public:
    netdmx::Transmit transmit()
    {
        return [this](netdmx::Ipv4 to, int port, std::span<const std::uint8_t> bytes) {
            sent_.push_back({to, port, {bytes.begin(), bytes.end()}});
        };
    }
    // What was sent since the last take, in order.
    std::vector<SentDatagram> take() { return std::exchange(sent_, {}); }

private:
    std::vector<SentDatagram> sent_;
};

inline std::uint16_t highFirst(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

inline netdmx::Levels levelsAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    netdmx::Levels levels{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), levels.size(), levels.begin());
    return levels;
}

// ---- sACN: the root layer's vector tells the data packet from the extended ones, their
// framing layer's vector synchronisation from universe discovery ----

inline bool isSacnData(std::span<const std::uint8_t> bytes)
{
    return bytes.size() == 638 && bytes[21] == 0x04;
}
inline bool isSacnDiscovery(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 120 && bytes[21] == 0x08 && bytes[43] == 0x02;
}
inline bool isSacnSync(std::span<const std::uint8_t> bytes)
{
    return bytes.size() == 49 && bytes[21] == 0x08 && bytes[43] == 0x01;
}
inline std::uint8_t sacnPriority(std::span<const std::uint8_t> bytes) { return bytes[108]; }
inline std::uint8_t sacnSequence(std::span<const std::uint8_t> bytes) { return bytes[111]; }
inline std::uint8_t sacnOptions(std::span<const std::uint8_t> bytes) { return bytes[112]; }
inline std::uint16_t sacnUniverse(std::span<const std::uint8_t> bytes) { return highFirst(bytes, 113); }
inline std::uint16_t sacnSyncAddress(std::span<const std::uint8_t> bytes) { return highFirst(bytes, 109); }
inline std::uint8_t sacnStartCode(std::span<const std::uint8_t> bytes) { return bytes[125]; }
// The levels, or the priorities of a packet of start code 0xDD.
inline netdmx::Levels sacnLevels(std::span<const std::uint8_t> bytes) { return levelsAt(bytes, 126); }
constexpr std::uint8_t SacnPreviewData = 0x80;
constexpr std::uint8_t SacnStreamTerminated = 0x40;
constexpr std::uint8_t SacnForceSynchronization = 0x20;
// Of a synchronisation packet.
inline std::uint8_t syncSequence(std::span<const std::uint8_t> bytes) { return bytes[44]; }
inline std::uint16_t syncAddress(std::span<const std::uint8_t> bytes) { return highFirst(bytes, 45); }

// The universes that a discovery packet lists.
inline std::vector<std::uint16_t> discoveredUniverses(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint16_t> universes;
    for (std::size_t at = 120; at + 1 < bytes.size(); at += 2)
        universes.push_back(highFirst(bytes, at));
    return universes;
}

// ---- Art-Net ----

constexpr std::uint16_t ArtOpPoll = 0x2000;
constexpr std::uint16_t ArtOpPollReply = 0x2100;
constexpr std::uint16_t ArtOpDmx = 0x5000;
constexpr std::uint16_t ArtOpSync = 0x5200;

// The OpCode (low byte first); 0 for anything that is not Art-Net.
inline std::uint16_t artOpCode(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 10 || !std::equal(ArtNetId.begin(), ArtNetId.end(), bytes.begin()))
        return 0;
    return static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
}
inline std::uint8_t artDmxSequence(std::span<const std::uint8_t> bytes) { return bytes[12]; }
inline std::uint8_t artDmxPhysical(std::span<const std::uint8_t> bytes) { return bytes[13]; }
// Net (byte 15) and SubUni (byte 14).
inline std::uint16_t artDmxPortAddress(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint16_t>(bytes[15] << 8 | bytes[14]);
}
inline netdmx::Levels artDmxLevels(std::span<const std::uint8_t> bytes) { return levelsAt(bytes, 18); }
