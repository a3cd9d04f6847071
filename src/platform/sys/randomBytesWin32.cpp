#include "platform/sys/randomBytes.h"

#include <windows.h>

#include <bcrypt.h>

namespace sys {

bool randomBytes(std::span<std::uint8_t> bytes)
{
    return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

}  // namespace sys
