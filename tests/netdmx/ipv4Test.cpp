#include <gtest/gtest.h>

#include "netdmx/ipv4.h"

using netdmx::Ipv4;
using netdmx::Ipv4Text;
using netdmx::ParseIpv4;

TEST(Ipv4, ReadsDottedQuadsInHostOrderAndWritesThemBack)
{
    const std::pair<const char*, Ipv4> cases[] = {
        {"198.18.0.1", 0xC6120001},  {"0.0.0.0", 0},          {"255.255.255.255", 0xFFFFFFFF},
        {"198.19.100.9", 0xC6136409},  {"127.0.0.1", 0x7F000001}, {"239.255.0.2", 0xEFFF0002},
    };
    for (const auto& [text, address] : cases) {
        EXPECT_EQ(ParseIpv4(text), address) << text;
        EXPECT_EQ(Ipv4Text(address), text);
    }
}

TEST(Ipv4, RefusesAnythingButAStrictDottedQuad)
{
    for (const char* text :
         {"", "1.2.3", "1.2.3.4.5", "1.2.3.", ".1.2.3", "1..3.4", "256.0.0.1", "1.2.3.256", "1000.1.1.1",
          "01.2.3.4", "1.2.3.00", "010.0.0.1", "+1.2.3.4", "1.-2.3.4", " 1.2.3.4", "1.2.3.4 ", "1.2 .3.4",
          "0x7f.0.0.1", "a.b.c.d", "localhost", "1.2.3.4/24", "1.2.3.4:80"})
        EXPECT_EQ(ParseIpv4(text), std::nullopt) << "'" << text << "'";
    EXPECT_EQ(ParseIpv4(std::string_view("1.2.3.4\0", 8)), std::nullopt) << "a NUL after it";
}
