// Where an output hands its datagrams: the output thread's socket, or a test's capture.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "netdmx/ipv4.h"

namespace netdmx {

// Sends one datagram to address:port without waiting; what becomes of it is the sender's business
// (a failed one is not tried again: the next carries newer levels anyway).
using Transmit = std::function<void(Ipv4 address, int port, std::span<const std::uint8_t> bytes)>;

}  // namespace netdmx
