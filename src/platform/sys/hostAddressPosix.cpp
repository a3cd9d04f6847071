#include "platform/sys/hostAddress.h"

#include "platform/sys/networkInterfaces.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sys {

namespace {

// The IPv4 addresses of this machine's interfaces, in the system's order; none on failure.
std::vector<InterfaceAddress> interfaceAddresses()
{
    std::vector<InterfaceAddress> found;
    for (const Ipv4Interface& one : ipv4Interfaces()) {
        in_addr address{};
        address.s_addr = htonl(one.address);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
            found.push_back({text, one.up, one.loopback});
    }
    return found;
}

}  // namespace

bool hostName(std::string& name)
{
    char buffer[128] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    name = buffer;
    return true;
}

bool firstIPv4Address(const std::string& name, std::string& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (ok)
        address = ShownHostAddress(text, interfaceAddresses());
    return ok;
}

}  // namespace sys
