#include <gtest/gtest.h>

#include "rttStats.h"

using namespace sender;

TEST(RttStats, NearestRankPercentiles)
{
    std::vector<double> samples;
    for (int i = 100; i >= 1; --i)  // unsorted on purpose
        samples.push_back(i);
    const RttSummary s = summarize(samples);
    EXPECT_EQ(s.median, 50);
    EXPECT_EQ(s.p99, 99);
    EXPECT_EQ(s.max, 100);

    const RttSummary one = summarize({4.5});
    EXPECT_EQ(one.median, 4.5);
    EXPECT_EQ(one.p99, 4.5);
    EXPECT_EQ(one.max, 4.5);

    const RttSummary none = summarize({});
    EXPECT_EQ(none.max, 0);
}
