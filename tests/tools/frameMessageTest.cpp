#include <gtest/gtest.h>

#include "frameMessage.h"

using namespace sender;

TEST(FrameMessage, ChecksumIsTheWrappingSumOfTheChannels)
{
    struct Case {
        std::vector<std::uint8_t> channels;
        std::uint8_t checksum;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{1, 2, 3}, 6},
        {std::vector<std::uint8_t>(1024, 255), 0},  // 1024 * 255 wraps to 0
        {{200, 100}, 44},
    };
    for (const auto& c : cases) {
        const auto frame = finishFrame(c.channels, false);
        ASSERT_EQ(frame.size(), c.channels.size() + 1);
        EXPECT_TRUE(std::equal(c.channels.begin(), c.channels.end(), frame.begin()));
        EXPECT_EQ(frame.back(), c.checksum);
        EXPECT_EQ(finishFrame(c.channels, true).back(), std::uint8_t(c.checksum + 1));
    }
}

TEST(FrameMessage, TcpMessageIsLittleEndianLengthThenFrame)
{
    const auto frame = finishFrame(std::vector<std::uint8_t>(1024, 7), false);
    const auto message = tcpMessage(frame);
    ASSERT_EQ(message.size(), 1029u);
    EXPECT_EQ(message[0], 0x01);  // 1025 = 0x00000401
    EXPECT_EQ(message[1], 0x04);
    EXPECT_EQ(message[2], 0x00);
    EXPECT_EQ(message[3], 0x00);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), message.begin() + 4));
    EXPECT_EQ(expectedTcpAck(frame), frame.back());
}

TEST(FrameMessage, UdpDatagramCarriesTheStampLittleEndianAfterTheFrame)
{
    const std::vector<std::uint8_t> frame = {9, 8, 17};
    const std::int64_t stamp = 3913228800000;  // 0x0000038F_1E9CD000
    const auto datagram = udpDatagram(frame, stamp);
    ASSERT_EQ(datagram.size(), 11u);
    const std::vector<std::uint8_t> stampBytes(datagram.begin() + 3, datagram.end());
    EXPECT_EQ(stampBytes, (std::vector<std::uint8_t>{0x00, 0xD0, 0x9C, 0x1E, 0x8F, 0x03, 0x00, 0x00}));

    std::int64_t back = 0;
    ASSERT_TRUE(readAckStamp(stampBytes, back));
    EXPECT_EQ(back, stamp);
}

TEST(FrameMessage, AckStampMustBeExactlyEightBytes)
{
    std::int64_t stamp = 0;
    EXPECT_FALSE(readAckStamp(std::vector<std::uint8_t>(7, 1), stamp));
    EXPECT_FALSE(readAckStamp(std::vector<std::uint8_t>(9, 1), stamp));
    EXPECT_TRUE(readAckStamp(std::vector<std::uint8_t>(8, 0xFF), stamp));
    EXPECT_EQ(stamp, -1);
}
