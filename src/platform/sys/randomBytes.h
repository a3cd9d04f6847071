// Random bytes from the system's generator, for secrets (the status page's token).
// Linux: getrandom(2), which waits only until the kernel's generator has been seeded at boot.
// Windows: BCryptGenRandom with the system's preferred generator.
#pragma once

#include <cstdint>
#include <span>

namespace sys {

// Fills `bytes`; false when the system could not. Any thread.
bool randomBytes(std::span<std::uint8_t> bytes);

}  // namespace sys
