#include <gtest/gtest.h>

#include "framePattern.h"

using namespace sender;

namespace {

std::vector<std::uint8_t> zeros()
{
    return std::vector<std::uint8_t>(1024, 0);
}

}  // namespace

TEST(FramePattern, FixedSetsOnlyTheGivenChannels)
{
    FramePattern pattern;
    pattern.levels = {{1, 255}, {3, 16}, {513, 7}, {1024, 1}};
    auto expected = zeros();
    expected[0] = 255;
    expected[2] = 16;
    expected[512] = 7;  // universe 2, channel 1
    expected[1023] = 1;
    EXPECT_EQ(channelLevels(pattern, 0), expected);
    EXPECT_EQ(channelLevels(pattern, 41), expected);
}

TEST(FramePattern, AllSetsEveryChannel)
{
    FramePattern pattern;
    pattern.kind = FramePattern::Kind::All;
    pattern.level = 128;
    EXPECT_EQ(channelLevels(pattern, 3), std::vector<std::uint8_t>(1024, 128));
}

TEST(FramePattern, ChaseMovesOneChannelAndWrapsInItsRange)
{
    FramePattern pattern;
    pattern.kind = FramePattern::Kind::Chase;
    pattern.level = 200;
    pattern.first = 10;
    pattern.last = 12;
    for (std::uint64_t index : {0u, 1u, 2u, 3u, 7u}) {
        auto expected = zeros();
        expected[9 + index % 3] = 200;
        EXPECT_EQ(channelLevels(pattern, index), expected) << "frame " << index;
    }
}

TEST(FramePattern, RampCountsUpInItsRangeAndWraps)
{
    FramePattern pattern;
    pattern.kind = FramePattern::Kind::Ramp;
    pattern.first = 512;
    pattern.last = 513;
    for (std::uint64_t index : {0u, 1u, 255u, 256u, 300u}) {
        auto expected = zeros();
        expected[511] = expected[512] = std::uint8_t(index % 256);
        EXPECT_EQ(channelLevels(pattern, index), expected) << "frame " << index;
    }
}
