// What each backend asks its system for this host's address (hostAddressPosix.cpp,
// hostAddressWin32.cpp); the portable half (hostAddress.cpp) makes the answer of it. Not part of
// any interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/hostAddress.h"

namespace sys {

// This host's name into `buffer`, at most `size` bytes of it; false when it cannot be read.
bool readHostName(char* buffer, std::size_t size);
// The first IPv4 address that `name` resolves to, in host byte order; nothing when none.
std::optional<std::uint32_t> resolveIPv4(const std::string& name);
// The address to show for the one the host name resolved to (dotted decimal).
std::string addressToShow(const std::string& resolved);

// The IPv4 addresses of this machine's interfaces, in the system's order; none on failure.
std::vector<InterfaceAddress> interfaceAddresses();

}  // namespace sys
