// IPv4 addresses written as their four parts, for tests.
#pragma once

#include <cstdint>

#include "netdmx/ipv4.h"

constexpr netdmx::Ipv4 address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return netdmx::Ipv4{a} << 24 | netdmx::Ipv4{b} << 16 | netdmx::Ipv4{c} << 8 | d;
}
