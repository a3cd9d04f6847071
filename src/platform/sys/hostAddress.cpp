// The portable half of the host lookup: the name's buffer, the dotted text, and the choice of
// the address to show; the backends ask the system (hostLookup.h).
#include "platform/sys/hostAddress.h"

#include "platform/sys/hostLookup.h"
#include "platform/sys/networkInterfaces.h"

namespace sys {

namespace {

bool isLoopback(const std::string& address) { return address.starts_with("127."); }

std::string dotted(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace

bool hostName(std::string& name)
{
    char buffer[128] = {};
    if (!readHostName(buffer, sizeof buffer - 1))
        return false;
    name = buffer;
    return true;
}

bool firstIPv4Address(const std::string& name, std::string& address)
{
    const std::optional<std::uint32_t> found = resolveIPv4(name);
    if (!found)
        return false;
    address = addressToShow(dotted(*found));
    return true;
}

std::vector<InterfaceAddress> interfaceAddresses()
{
    std::vector<InterfaceAddress> found;
    for (const Ipv4Interface& one : ipv4Interfaces())
        found.push_back({dotted(one.address), one.up, one.loopback});
    return found;
}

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
