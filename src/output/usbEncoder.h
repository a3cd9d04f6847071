// The byte stream of one universe as the USB interface takes it: a marker header, the 512
// channel values with 0xFF escaped as 0xFF 0xF7, and a fixed trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::uint8_t Universe1Code = 0xF0;
constexpr std::uint8_t Universe2Code = 0xF8;
constexpr std::size_t UniverseChannels = 512;
// 620 bytes with no channel at 0xFF, one more for each channel that is.
constexpr std::size_t MinUsbStreamLength = 620;
constexpr std::size_t MaxUsbStreamLength = MinUsbStreamLength + UniverseChannels;

// Writes the stream of `universe` under `code` into `out` from byte 0 and returns its length.
// Writes nothing and returns 0 when `out` has room for fewer than MaxUsbStreamLength bytes.
// Pure; allocates nothing.
std::size_t EncodeUniverse(std::span<const std::uint8_t, UniverseChannels> universe,
                           std::uint8_t code, std::span<std::uint8_t> out);
