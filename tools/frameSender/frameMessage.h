// The show player's side of the frame protocols: frames, TCP messages, UDP datagrams.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "intake/udpStamp.h"  // StampBytes, the stamp's size on the wire

namespace sender {

constexpr int ChannelCount = 1024;  // universe 1 in bytes 0..511, universe 2 in 512..1023

// The channel bytes followed by their 8-bit wrapping sum; with `wrongChecksum` the last byte
// is that sum plus one, so the program must drop the frame.
std::vector<std::uint8_t> finishFrame(std::span<const std::uint8_t> channels, bool wrongChecksum);

// TCP message: the frame length as a signed 32-bit little-endian integer, then the frame.
std::vector<std::uint8_t> tcpMessage(std::span<const std::uint8_t> frame);

// The one byte the program answers a TCP message with: the frame's last byte.
std::uint8_t expectedTcpAck(std::span<const std::uint8_t> frame);

// UDP datagram: the frame, then the stamp as a signed 64-bit little-endian integer.
std::vector<std::uint8_t> udpDatagram(std::span<const std::uint8_t> frame, std::int64_t stamp);

// The stamp carried by a UDP acknowledgement; false unless it is exactly 8 bytes.
bool readAckStamp(std::span<const std::uint8_t> ack, std::int64_t& stamp);

}  // namespace sender
