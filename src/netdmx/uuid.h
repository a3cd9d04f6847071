// UUIDs: their text form and name-based ones (version 5, RFC 4122 section 4.3).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netdmx {

// The 16 bytes of a UUID in network order, as E1.31 carries a CID.
using Uuid = std::array<std::uint8_t, 16>;

// The text form 8-4-4-4-12 in hex digits of either case, nothing before or after it;
// nullopt otherwise.
std::optional<Uuid> ParseUuid(std::string_view text);

// The text form 8-4-4-4-12 in lower-case hex digits.
std::string UuidText(const Uuid& uuid);

// The version 5 UUID of `name` in `nameSpace`: SHA-1 of the namespace's bytes and the name, its
// first 16 bytes with the version and the RFC 4122 variant set. nullopt when the system cannot
// compute SHA-1.
std::optional<Uuid> NameBasedUuid(const Uuid& nameSpace, std::string_view name);

}  // namespace netdmx
