// SHA-1 from the system's own cryptography (Linux: Qt Core, Windows: CNG). Used for name-based
// UUIDs, not for security.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sys {

using Sha1Digest = std::array<std::uint8_t, 20>;

// The SHA-1 digest of `data`; nullopt when the system cannot compute it. Any thread.
std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data);

}  // namespace sys
