// An E1.31 data packet cut to fewer data slots, every length field following: a source that sends
// only its first channels sends such packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> WithSacnSlots(std::vector<std::uint8_t> bytes, std::size_t slots)
{
    const auto put16 = [&bytes](std::size_t at, std::size_t value) {
        bytes[at] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(value);
    };
    bytes.resize(126 + slots);
    put16(16, 0x7000 | (bytes.size() - 16));
    put16(38, 0x7000 | (bytes.size() - 38));
    put16(115, 0x7000 | (bytes.size() - 115));
    put16(123, 1 + slots);
    return bytes;
}
