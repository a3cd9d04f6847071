// Refused show players said once per address and minute, and no more than the table holds.
#include "intake/refusalNotice.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RefusalNotice, OncePerAddressAndMinute)
{
    const auto start = RefusalNotice::Clock::time_point{} + 1h;
    RefusalNotice notice;
    struct Case {
        std::chrono::milliseconds at;
        netdmx::Ipv4 sender;
        bool due;
    };
    const Case cases[] = {
        {0ms, 1, true},      {1ms, 1, false},     {2ms, 2, true},     {59999ms, 1, false},
        {60000ms, 1, true},  {60001ms, 2, false}, {60002ms, 2, true}, {119999ms, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notice.due(c.sender, start + c.at), c.due) << c.sender << " at " << c.at.count();
}

TEST(RefusalNotice, BeyondItsSizeTellsNewOnesOnlyOnceTheOldestIsAMinuteOld)
{
    const auto start = RefusalNotice::Clock::time_point{} + 1h;
    RefusalNotice notice;
    for (netdmx::Ipv4 n = 0; n < RefusalNotice::MaxAddresses; ++n)
        ASSERT_TRUE(notice.due(100 + n, start + std::chrono::seconds(n)));
    EXPECT_FALSE(notice.due(1, start + 59s));
    EXPECT_TRUE(notice.due(1, start + 60s));   // in the place of the one told at 0 s
    EXPECT_FALSE(notice.due(2, start + 60s));  // the next is told at 1 s
    EXPECT_TRUE(notice.due(100, start + 61s)); // forgotten: told again
}

}  // namespace
