// Stamps of the UDP frame protocol: signed 64-bit counts of whole milliseconds of local time
// since 1899-12-30 00:00, little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/localTime.h"

constexpr std::size_t StampBytes = 8;

// The stamp of a local date and time: days since 1899-12-30 (time of day as the fraction)
// times 86400000 in double precision, truncated toward zero.
std::int64_t StampBaseline(const sys::LocalDateTime& t);

// The stamp held in 8 little-endian bytes.
std::int64_t StampFromBytes(const std::uint8_t* bytes);

// Only a stamp strictly above the last accepted one is fresh; signed comparison, no wrap-around.
inline bool StampIsFresh(std::int64_t stamp, std::int64_t lastStamp)
{
    return stamp > lastStamp;
}
