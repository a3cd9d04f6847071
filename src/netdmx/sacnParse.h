// E1.31 (streaming ACN) data packets as they arrive from other sources: the fields that tell who
// sends which universe. Pure: no sockets, no clocks. Reads outside input strictly within its
// length and refuses anything that is not a well-formed data packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "netdmx/uuid.h"

namespace netdmx {

// What a data packet says besides its levels.
struct SacnDataReceived {
    Uuid cid{};
    std::string sourceName;  // up to its NUL, at most 63 bytes, anything but printable ASCII as '?'
    std::uint8_t priority = 0;  // 0..200
    std::uint16_t syncUniverse = 0;  // 0: not synchronised
    std::uint8_t sequence = 0;
    bool preview = false;           // Preview_Data
    bool streamTerminated = false;  // Stream_Terminated: the source ends this universe's stream
    bool forceSynchronization = false;
    std::uint16_t universe = 0;  // 1..63999
    std::uint8_t startCode = 0;
    std::size_t slots = 0;  // the data slots after the start code, 0..512
};

// A data packet of 126 to 638 bytes whose root, framing and DMP layers are as E1.31 lays them
// out: the preamble, the ACN packet identifier, every PDU's flags 0x7 and a length that runs to the
// packet's end, the vectors of a data packet, a priority of at most 200, a universe of 1 to 63999,
// DMP address type 0xA1, first address 0, increment 1, and a property value count that matches the
// packet's length. nullopt for anything else (universe discovery and synchronisation packets too).
std::optional<SacnDataReceived> ParseSacnData(std::span<const std::uint8_t> packet);

}  // namespace netdmx
