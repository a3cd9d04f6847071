#include "platform/sys/hostAddress.h"

#include "platform/net/winSocket.h"

namespace sys {

using net::win::started;

bool hostName(std::string& name)
{
    char buffer[128] = {};
    if (!started() || gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    name = buffer;
    return true;
}

bool firstIPv4Address(const std::string& name, std::string& address)
{
    if (!started())
        return false;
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
        address = text;
    return ok;
}

}  // namespace sys
