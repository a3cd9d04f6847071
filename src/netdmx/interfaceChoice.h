// Which of this machine's interfaces the network DMX outputs use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/networkInterfaces.h"

namespace netdmx {

// The interface that `wanted` names, by one of its IPv4 addresses (dotted quad) or by its name
// (then its first IPv4 address); nothing when it is not there (yet).
std::optional<sys::Ipv4Interface> ChooseInterface(std::string_view wanted,
                                                  const std::vector<sys::Ipv4Interface>& interfaces);

// The directed broadcast address of an interface's subnet: 198.18.0.255 for 198.18.0.1/24.
std::uint32_t DirectedBroadcast(const sys::Ipv4Interface& interface);

// Whether a datagram that a socket on every address read was sent to `interface`: to its
// address, its subnet's broadcast address, or the limited broadcast from its subnet. (Multicast
// comes where its group was joined.)
bool SentTo(const sys::Ipv4Interface& interface, std::uint32_t destination, std::uint32_t source);

// How an interface reads in the lines the outputs print: "eth1 (198.18.0.1)".
std::string InterfaceText(const sys::Ipv4Interface& interface);

}  // namespace netdmx
