// This host's address as the window shows it.
#pragma once

#include <string>

namespace sys {

// This host's name, read into a buffer of 128 bytes; false when it cannot be read.
bool hostName(std::string& name);

// The first IPv4 address that `name` resolves to, in dotted decimal; false when it does not
// resolve to any.
bool firstIPv4Address(const std::string& name, std::string& address);

}  // namespace sys
