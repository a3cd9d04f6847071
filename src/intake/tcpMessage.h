// Reading one length-prefixed message of the TCP frame protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One receive call: up to `count` bytes into `buffer`; the number received, 0 when the peer
// has closed, -1 on an error or when nothing came within timeoutMs (-1: wait without limit).
using TcpReceive = std::function<int(void* buffer, int count, int timeoutMs)>;

// Once the first byte of a message has arrived, the rest must follow within this time, so that
// a sender stalled mid-message does not hold a connection worker forever.
constexpr int TcpMessageTimeLimitMs = 2000;

// Reads a 4-byte little-endian signed length n and then n frame bytes into `frame` (sized to n
// once n is known to be valid), collecting each across as many receives as TCP needs. Waits
// for the next message without a time limit. False, with nothing to store or acknowledge, when
// the peer closes or fails, n is not in 1..maxLength, or the message is not complete within
// TcpMessageTimeLimitMs of its first byte.
bool ReadTcpMessage(const TcpReceive& receive, std::int32_t maxLength, std::vector<std::uint8_t>& frame);
