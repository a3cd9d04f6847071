#include "frameMessage.h"

#include <algorithm>

#include "intake/frameStore.h"

namespace sender {

std::vector<std::uint8_t> finishFrame(std::span<const std::uint8_t> channels, bool wrongChecksum)
{
    std::vector<std::uint8_t> frame(channels.begin(), channels.end());
    const std::uint8_t sum = FrameSum(channels.data(), channels.size());
    frame.push_back(wrongChecksum ? std::uint8_t(sum + 1) : sum);
    return frame;
}

std::vector<std::uint8_t> tcpMessage(std::span<const std::uint8_t> frame)
{
    const auto n = static_cast<std::uint32_t>(frame.size());
    std::vector<std::uint8_t> message(4 + frame.size());
    for (int i = 0; i < 4; ++i)
        message[i] = std::uint8_t(n >> (8 * i));
    std::copy(frame.begin(), frame.end(), message.begin() + 4);
    return message;
}

std::uint8_t expectedTcpAck(std::span<const std::uint8_t> frame)
{
    return frame.empty() ? 0 : frame.back();
}

std::vector<std::uint8_t> udpDatagram(std::span<const std::uint8_t> frame, std::int64_t stamp)
{
    std::vector<std::uint8_t> datagram(frame.begin(), frame.end());
    const auto bits = static_cast<std::uint64_t>(stamp);
    for (std::size_t i = 0; i < StampBytes; ++i)
        datagram.push_back(std::uint8_t(bits >> (8 * i)));
    return datagram;
}

bool readAckStamp(std::span<const std::uint8_t> ack, std::int64_t& stamp)
{
    if (ack.size() != StampBytes)
        return false;
    stamp = StampFromBytes(ack.data());
    return true;
}

}  // namespace sender
