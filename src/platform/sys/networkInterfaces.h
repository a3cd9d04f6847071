// This machine's IPv4 network interfaces, as the network DMX outputs choose one by name or address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

struct Ipv4Interface {
    // Linux: the interface's name (eth1). Windows: the adapter's name as the network settings show
    // it (Ethernet 2), in the system's ANSI code page, as a command line carries it.
    std::string name;
    std::uint32_t address = 0;  // host byte order: 198.18.0.1 is 0xC6120001
    std::uint32_t netmask = 0;
    bool up = false;
    bool loopback = false;
};

// Every IPv4 address of every interface, in the system's order (an interface with two addresses
// comes twice); none when the system cannot tell.
std::vector<Ipv4Interface> ipv4Interfaces();

}  // namespace sys
