// The E1.31 (streaming ACN) packets that the bridge sends: the data packet of one universe (its
// levels, or the per-channel priorities of start code 0xDD), the synchronisation packet and the
// universe discovery packet, with the addresses they go to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "netdmx/levels.h"
#include "netdmx/uuid.h"

namespace netdmx {

constexpr std::uint16_t SacnPort = 5568;
// 239.255.250.214, host byte order, where universe discovery packets go.
constexpr std::uint32_t SacnDiscoveryAddress = 0xEFFFFAD6;
constexpr std::size_t SacnDataPacketSize = 638;
constexpr std::size_t SacnSyncPacketSize = 49;
// DMX512 start codes: the levels, and ETC's per-channel priorities (one for each channel; 0
// leaves the channel to other sources).
constexpr std::uint8_t SacnLevelsStartCode = 0x00;
constexpr std::uint8_t SacnPrioritiesStartCode = 0xDD;
// The source name field is 64 bytes; its text is at most 63 of them, NUL terminated.
constexpr std::size_t SacnSourceNameField = 64;
// One discovery page lists at most this many universes.
constexpr std::size_t SacnUniversesPerPage = 512;

using SacnDataPacket = std::array<std::uint8_t, SacnDataPacketSize>;
using SacnSyncPacket = std::array<std::uint8_t, SacnSyncPacketSize>;

// The fields of a data packet besides its levels.
struct SacnDataHeader {
    Uuid cid{};
    std::string_view sourceName;  // more than 63 bytes: the first 63 are sent
    std::uint8_t priority = 100;  // 0..200
    std::uint8_t sequence = 0;    // the universe's own, see SacnSequence
    bool preview = false;         // Preview_Data: for visualisers, not for the rig
    bool streamTerminated = false;
    // The universe whose synchronisation packets receivers wait for before they act on the data;
    // 0: they act at once.
    std::uint16_t syncAddress = 0;
    // Force_Synchronization: receivers that stop hearing the synchronisation packets go on with
    // the data without them, instead of holding the last synchronised levels.
    bool forceSynchronization = false;
    std::uint16_t universe = 1;   // 1..63999
};

// The data packet of one universe: `startCode` and the 512 slots after it (the levels for
// SacnLevelsStartCode, the priorities for SacnPrioritiesStartCode).
SacnDataPacket EncodeSacnData(const SacnDataHeader& header, const Levels& slots,
                              std::uint8_t startCode = SacnLevelsStartCode);

// The synchronisation packet of `syncAddress` (1..63999): receivers act on the data packets of
// that synchronisation address that they hold. `sequence` is the synchronisation stream's own.
SacnSyncPacket EncodeSacnSync(const Uuid& cid, std::uint8_t sequence, std::uint16_t syncAddress);

// The universe discovery packet: page 0 of last page 0, listing `universes` in ascending order
// (at most SacnUniversesPerPage of them; the rest are left off).
std::vector<std::uint8_t> EncodeSacnDiscovery(const Uuid& cid, std::string_view sourceName,
                                              std::span<const std::uint16_t> universes);

// The multicast group of a universe, 239.255.hi.lo, in host byte order.
std::uint32_t SacnMulticastAddress(std::uint16_t universe);

// The sequence numbers of one universe's stream, 0..255 and round again. Every data packet of
// the universe, of either start code and the Stream_Terminated ones included, takes the next
// one; the synchronisation packets count a stream of their own. Owned by the thread that sends
// the universe.
class SacnSequence {
public:
    std::uint8_t next() { return value_++; }

private:
    std::uint8_t value_ = 0;
};

}  // namespace netdmx
