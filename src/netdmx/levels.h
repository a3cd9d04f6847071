// The channel levels of one DMX512 universe, as the network outputs take them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace netdmx {
constexpr std::size_t UniverseSize = 512;
using Levels = std::array<std::uint8_t, UniverseSize>;
}  // namespace netdmx
