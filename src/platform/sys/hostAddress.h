// This host's address as the window shows it.
#pragma once

#include <string>
#include <vector>

namespace sys {

// This host's name, read into a buffer of 128 bytes; false when it cannot be read.
bool hostName(std::string& name);

// The first IPv4 address that `name` resolves to, in dotted decimal; false when it does not
// resolve to any.
// Linux: a host name usually resolves through /etc/hosts to 127.0.1.1 or 127.0.0.1, which tells
// a show player nothing; when it resolves to a loopback address, the result is chosen by
// ShownHostAddress from this machine's network interfaces.
bool firstIPv4Address(const std::string& name, std::string& address);

// One IPv4 address of a network interface.
struct InterfaceAddress {
    std::string address;  // dotted decimal
    bool up = false;
    bool loopback = false;
};

// The address to show, given the one the host name resolved to and the interfaces in the
// system's order: the resolved address unless it is a loopback one (127.0.0.0/8); then the
// first address of an interface that is up and not loopback; loopback only when there is none.
std::string ShownHostAddress(const std::string& resolved, const std::vector<InterfaceAddress>& interfaces);

}  // namespace sys
