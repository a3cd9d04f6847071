#include "intake/portText.h"

#include <gtest/gtest.h>

namespace {

TEST(PortFromText, ReadsADecimalIntegerOrFallsBack)
{
    struct Case {
        const char* text;
        int port;
    };
    const Case cases[] = {
        {"20000", 20000}, {" 20001 ", 20001}, {"+5", 5}, {"-1", -1}, {"0", 0},
        {"", 7}, {"abc", 7}, {"200x", 7}, {"+-5", 7}, {"99999999999", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFromText(c.text, 7), c.port) << '"' << c.text << '"';
}

}  // namespace
