#include <gtest/gtest.h>

#include "netdmx/channelRanges.h"

using netdmx::ChannelRangesFault;
using netdmx::ChannelSet;

TEST(ChannelRanges, ReadsRangesAndWritesThemBackInTheirShortestForm)
{
    struct Case {
        const char* text;
        const char* written;
        std::size_t count;
    };
    const Case cases[] = {
        {"1", "1", 1},
        {"512", "512", 1},
        {"1-512", "1-512", 512},
        {"1-200,301-310", "1-200,301-310", 210},
        {"301-310,1-200", "1-200,301-310", 210},  // in any order
        {"5-10,8-20,21", "5-21", 17},             // overlapping and touching ranges join
        {"7-7", "7", 1},
    };
    for (const Case& c : cases) {
        const std::optional<ChannelSet> channels = netdmx::ParseChannelRanges(c.text);
        ASSERT_TRUE(channels) << c.text;
        EXPECT_EQ(channels->count(), c.count) << c.text;
        EXPECT_EQ(netdmx::ChannelRangesText(*channels), c.written) << c.text;
        EXPECT_EQ(netdmx::ParseChannelRanges(c.written), channels) << c.text;
    }
    const std::optional<ChannelSet> ends = netdmx::ParseChannelRanges("1,512");
    ASSERT_TRUE(ends);
    EXPECT_TRUE(ends->test(0) && ends->test(511));
    EXPECT_EQ(netdmx::ChannelRangesText(ChannelSet{}), "");
}

TEST(ChannelRanges, RefusesWhatIsNoListOfRangesAndSaysWhy)
{
    struct Case {
        const char* text;
        ChannelRangesFault fault;
    };
    const Case cases[] = {
        {"", ChannelRangesFault::Form},          {",", ChannelRangesFault::Form},
        {"1,", ChannelRangesFault::Form},        {"1-", ChannelRangesFault::Form},
        {"-5", ChannelRangesFault::Form},        {"1-2-3", ChannelRangesFault::Form},
        {" 1", ChannelRangesFault::Form},        {"+1", ChannelRangesFault::Form},
        {"0x10", ChannelRangesFault::Form},      {"1;2", ChannelRangesFault::Form},
        {"0", ChannelRangesFault::Channel},      {"513", ChannelRangesFault::Channel},
        {"1-513", ChannelRangesFault::Channel},  {"99999999999999999999", ChannelRangesFault::Channel},
        {"20-10", ChannelRangesFault::Reversed}, {"1-5,9-8", ChannelRangesFault::Reversed},
    };
    for (const Case& c : cases) {
        ChannelRangesFault fault{};
        EXPECT_FALSE(netdmx::ParseChannelRanges(c.text, &fault)) << c.text;
        EXPECT_EQ(fault, c.fault) << c.text;
    }
}
