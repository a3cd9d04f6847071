#include <gtest/gtest.h>

#include "intake/udpStamp.h"
#include "stamp.h"

using namespace sender;

TEST(Stamp, NextStampAlwaysRises)
{
    EXPECT_EQ(nextStamp(1000, 900), 1000);  // the clock moved on
    EXPECT_EQ(nextStamp(1000, 1000), 1001);  // same millisecond
    EXPECT_EQ(nextStamp(990, 1000), 1001);   // the clock stepped back
}

TEST(Stamp, LocalStampNowFollowsTheLocalClock)
{
    const std::int64_t before = StampBaseline(sys::localNow());
    const std::int64_t now = localStampNow();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 60000);
}
