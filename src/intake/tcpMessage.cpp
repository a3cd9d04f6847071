#include "intake/tcpMessage.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Fills buffer[from..count) before `deadline`; false when the peer closes, fails or is late.
bool receiveRest(const TcpReceive& receive, std::uint8_t* buffer, int from, int count,
                 Clock::time_point deadline)
{
    while (from < count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        const int got = receive(buffer + from, count - from, static_cast<int>(left));
        if (got <= 0)
            return false;
        from += got;
    }
    return true;
}

}  // namespace

bool ReadTcpMessage(const TcpReceive& receive, std::int32_t maxLength, std::vector<std::uint8_t>& frame)
{
    std::uint8_t length[4];
    const int first = receive(length, sizeof length, -1);
    if (first <= 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TcpMessageTimeLimitMs);
    if (!receiveRest(receive, length, first, sizeof length, deadline))
        return false;
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(length[0])
                                             | static_cast<std::uint32_t>(length[1]) << 8
                                             | static_cast<std::uint32_t>(length[2]) << 16
                                             | static_cast<std::uint32_t>(length[3]) << 24);
    // Checked before anything is allocated: a hostile length must not reserve gigabytes.
    if (n <= 0 || n > maxLength)
        return false;
    frame.assign(static_cast<std::size_t>(n), 0);
    return receiveRest(receive, frame.data(), 0, n, deadline);
}
