// The socket calls that POSIX and Winsock 2 spell alike, written once for the socket backends'
// helpers: posixSocket.h and winSocket.h include this after their system's headers, which
// declare what it uses; nothing else includes it. Not part of any interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace net {

// An IPv4 socket address for dotted-decimal `address` and `port`; false for a bad address or
// a port outside 0..65535.
inline bool makeAddress(const std::string& address, int port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1)
        return false;
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    return true;
}

// An IPv4 socket address for `address` in host byte order (198.18.0.1 is 0xC6120001).
inline sockaddr_in socketAddress(std::uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

inline std::string addressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// The first IPv4 address that `name` resolves to, in host byte order; nothing when none.
inline std::optional<std::uint32_t> resolveIPv4(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

}  // namespace net
