// One universe as the 3D preview reads it: 512 levels as 1024 uppercase hexadecimal digits,
// high digit first, then a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t UniverseSize = 512;
constexpr std::size_t HexTextSize = 2 * UniverseSize + 1;  // digits and the zero byte

// Writes the text of `levels` into `text`; allocates nothing.
void BuildHexText(std::span<const std::uint8_t, UniverseSize> levels,
                  std::span<char, HexTextSize> text);

// Value of one uppercase hexadecimal digit, or -1 for any other byte.
int HexDigitValue(std::uint8_t c);

enum class HexTextState { Valid, Empty, Malformed };

// Reads a text back into levels: Valid when it is 1024 digits 0-9/A-F and the zero byte,
// Empty when it starts with the zero byte (a region nobody has written yet). `levels` is
// filled only when Valid.
HexTextState ReadHexText(std::span<const std::uint8_t, HexTextSize> text,
                         std::span<std::uint8_t, UniverseSize> levels);
