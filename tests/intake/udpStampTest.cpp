#include "intake/udpStamp.h"

#include <gtest/gtest.h>

namespace {

TEST(StampBaseline, CountsMillisecondsSince18991230)
{
    struct Case {
        sys::LocalDateTime t;
        std::int64_t stamp;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2 * 86400000LL},
        {{2024, 1, 1, 0, 0, 0, 0}, 3913228800000LL},
        {{2024, 1, 1, 12, 0, 0, 0}, 3913228800000LL + 43200000},
        {{2024, 3, 1, 0, 0, 0, 0}, 3913228800000LL + 60 * 86400000LL},  // leap year
    };
    for (const Case& c : cases)
        EXPECT_EQ(StampBaseline(c.t), c.stamp) << c.t.year << "-" << c.t.month << "-" << c.t.day;
}

TEST(StampBaseline, IsWithinAMillisecondOfTheExactCount)
{
    // Truncating the double product may lose the last millisecond, never more.
    const sys::LocalDateTime t{2026, 12, 14, 23, 59, 59, 999};
    const std::int64_t exact = 3913228800000LL + (366 + 365 + 347) * 86400000LL + 86399999;
    EXPECT_LE(StampBaseline(t), exact);
    EXPECT_GE(StampBaseline(t), exact - 1);
}

TEST(StampFromBytes, ReadsLittleEndianSigned)
{
    const std::uint8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const std::uint8_t mixed[8] = {0x00, 0x50, 0x47, 0x1C, 0x8F, 0x03, 0x00, 0x00};
    const std::uint8_t topBit[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(StampFromBytes(one), 1);
    EXPECT_EQ(StampFromBytes(mixed), 0x38F1C475000LL);
    EXPECT_EQ(StampFromBytes(topBit), INT64_MIN);
}

TEST(StampIsFresh, OnlyAStrictlyGreaterStampIsFresh)
{
    const std::int64_t last = 3913228800000LL;
    EXPECT_TRUE(StampIsFresh(last + 1, last));
    EXPECT_FALSE(StampIsFresh(last, last));
    EXPECT_FALSE(StampIsFresh(last - 1, last));
    EXPECT_FALSE(StampIsFresh(INT64_MIN, last));  // top bit set: below every baseline
}

}  // namespace
