// The channel levels of one DMX512 universe, as the network outputs send them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace netdmx {
constexpr std::size_t UniverseSize = 512;
using Levels = std::array<std::uint8_t, UniverseSize>;
// A count for each universe, universe 1 then universe 2: of the data packets sent, say.
using UniverseCounts = std::array<std::uint64_t, 2>;
}  // namespace netdmx
