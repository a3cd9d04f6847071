// IPv4 addresses as the network outputs use them, and their dotted-quad text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netdmx {

// Host byte order: 198.18.0.1 is 0xC6120001.
using Ipv4 = std::uint32_t;

// Strict dotted quad: four decimal parts 0..255, no leading '+', no spaces, no leading zeros
// beyond a single "0" (so "010" is refused rather than read as decimal or octal). nullopt
// otherwise.
std::optional<Ipv4> ParseIpv4(std::string_view text);

// "198.18.0.1"
std::string Ipv4Text(Ipv4 address);

// An address of one host: not 0.0.0.0, not the limited broadcast 255.255.255.255, and not
// multicast (224.0.0.0/4).
bool IsUnicast(Ipv4 address);

// An address that a host may have seen from an interface with `netmask` at `interfaceAddress`:
// unicast, and neither the network address nor the directed broadcast address of that subnet.
// Says nothing of whether the host is on that subnet.
bool IsHostAddress(Ipv4 address, Ipv4 interfaceAddress, Ipv4 netmask);

// Whether `address` lies in the subnet of `interfaceAddress` and `netmask`.
bool InSubnet(Ipv4 address, Ipv4 interfaceAddress, Ipv4 netmask);

}  // namespace netdmx
