// The choice of the address to show; no system calls, shared by every backend.
#include "platform/sys/hostAddress.h"

namespace sys {

namespace {
bool isLoopback(const std::string& address) { return address.starts_with("127."); }
}  // namespace

std::string ShownHostAddress(const std::string& resolved, const std::vector<InterfaceAddress>& interfaces)
{
    if (!isLoopback(resolved))
        return resolved;
    for (const InterfaceAddress& candidate : interfaces) {
        if (candidate.up && !candidate.loopback && !isLoopback(candidate.address))
            return candidate.address;
    }
    return resolved;
}

}  // namespace sys
