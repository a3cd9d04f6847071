#include <gtest/gtest.h>

#include "stamp.h"

using namespace sender;

TEST(Stamp, CountsLocalMillisecondsSince18991230)
{
    struct Case {
        sys::LocalDateTime time;
        std::int64_t stamp;
    };
    const std::vector<Case> cases = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0},
        {{1899, 12, 31, 0, 0, 0, 1}, 86400001},
        {{1900, 3, 1, 0, 0, 0, 0}, 61LL * 86400000},  // 1900 is no leap year
        {{2024, 1, 1, 0, 0, 0, 0}, 3913228800000},
        {{2024, 2, 29, 23, 59, 59, 999}, 3913228800000 + 60LL * 86400000 - 1},
        {{2024, 1, 1, 12, 34, 56, 789}, 3913228800000 + 45296789},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stampOf(c.time), c.stamp) << c.time.year << "-" << c.time.month << "-" << c.time.day;
}

TEST(Stamp, NextStampAlwaysRises)
{
    EXPECT_EQ(nextStamp(1000, 900), 1000);  // the clock moved on
    EXPECT_EQ(nextStamp(1000, 1000), 1001);  // same millisecond
    EXPECT_EQ(nextStamp(990, 1000), 1001);   // the clock stepped back
}

TEST(Stamp, LocalStampNowFollowsTheLocalClock)
{
    const std::int64_t before = stampOf(sys::localNow());
    const std::int64_t now = localStampNow();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 60000);
}
