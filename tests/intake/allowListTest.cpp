// The show players allowed: ADDRESS[/BITS] read strictly, with a reason for what is refused, and
// matched against senders.
#include "intake/allowList.h"

#include <gtest/gtest.h>

#include "netdmx/dottedQuad.h"

namespace {

// Each text is checked in three steps: the network read from it, that network written out, and the
// written form read again, which must give the same network.
TEST(AllowedNetwork, ReadsAddressesAndNetworksAndWritesThemBack)
{
    struct Case {
        const char* text;
        AllowedNetwork network;
        const char* written;
    };
    const Case cases[] = {
        {"198.18.7.2", {address(198, 18, 7, 2), 32}, "198.18.7.2"},
        {"198.18.7.2/32", {address(198, 18, 7, 2), 32}, "198.18.7.2"},
        {"198.18.7.0/24", {address(198, 18, 7, 0), 24}, "198.18.7.0/24"},
        {"198.18.0.0/15", {address(198, 18, 0, 0), 15}, "198.18.0.0/15"},
        {"10.0.0.0/8", {address(10, 0, 0, 0), 8}, "10.0.0.0/8"},
        {"0.0.0.0/0", {0, 0}, "0.0.0.0/0"},
        {"198.18.7.254/31", {address(198, 18, 7, 254), 31}, "198.18.7.254/31"},
    };
    for (const Case& c : cases) {
        const std::optional<AllowedNetwork> network = ParseAllowedNetwork(c.text);
        // Ends the test when nothing was read, as the lines below dereference the result.
        ASSERT_TRUE(network) << c.text;
        EXPECT_EQ(*network, c.network) << c.text;
        EXPECT_EQ(AllowedNetworkText(*network), c.written) << c.text;
        EXPECT_EQ(ParseAllowedNetwork(c.written), network) << c.text;
    }
}

// Each refusal is compared as a whole text, so a changed wording in the parser has to be changed
// here as well.
TEST(AllowedNetwork, RefusesJunkAndSaysWhatAGoodValueIs)
{
    const std::string form = "an IPv4 address such as 198.18.7.2, or a network such as 198.18.7.0/24";
    const std::string bits = "a network's bits 0..32 after the slash, such as 198.18.7.0/24";
    const std::string host = "the address of a show player, not 0.0.0.0, a broadcast or a multicast address";
    struct Case {
        const char* text;
        std::string refusal;
    };
    const Case cases[] = {
        {"", form},
        {"198.18.7", form},
        {"198.18.7.256", form},
        {"198.018.7.2", form},
        {" 198.18.7.2", form},
        {"198.18.7.2 ", form},
        {"host.example", form},
        {"/24", form},
        {"198.18.7.0/", bits},
        {"198.18.7.0/33", bits},
        {"198.18.7.0/024", bits},
        {"198.18.7.0/+24", bits},
        {"198.18.7.0/-1", bits},
        {"198.18.7.0/24/8", bits},
        {"198.18.7.0/999999999999", bits},
        {"198.18.7.5/24", "the network's address with the bits beyond /24 cleared: 198.18.7.0/24"},
        {"198.18.7.2/0", "the network's address with the bits beyond /0 cleared: 0.0.0.0/0"},
        {"0.0.0.0", host},
        {"255.255.255.255", host},
        {"239.255.0.1/32", host},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a refusal left from the case before cannot pass for
        // this one.
        std::string refusal;
        EXPECT_FALSE(ParseAllowedNetwork(c.text, &refusal)) << c.text;
        EXPECT_EQ(refusal, c.refusal) << c.text;
    }
}

// A list is made of networks and of show players. With both empty every sender is allowed; as soon
// as either has an entry, a sender must match a network or be one of the players.
TEST(AllowList, AllowsEveryAddressUnlessToldOtherwise)
{
    const AllowList everyone;
    const AllowList none({}, {});
    const AllowList some({{address(198, 18, 7, 0), 24}, {address(10, 1, 2, 3), 32}}, {});
    const AllowList showPlayers({}, {address(198, 18, 7, 2), address(198, 18, 7, 3)});
    const AllowList both({{address(10, 0, 0, 0), 8}}, {address(198, 18, 7, 2)});
    struct Case {
        // A reference, so the lists above must stay in scope as long as the table is used.
        const AllowList& list;
        netdmx::Ipv4 sender;
        bool allowed;
    };
    const Case cases[] = {
        {everyone, address(203, 0, 113, 9), true},   {none, address(203, 0, 113, 9), true},
        {some, address(198, 18, 7, 0), true},        {some, address(198, 18, 7, 255), true},
        {some, address(198, 18, 8, 1), false},       {some, address(198, 18, 6, 255), false},
        {some, address(10, 1, 2, 3), true},          {some, address(10, 1, 2, 4), false},
        {showPlayers, address(198, 18, 7, 2), true}, {showPlayers, address(198, 18, 7, 3), true},
        {showPlayers, address(198, 18, 7, 4), false}, {both, address(10, 200, 0, 1), true},
        {both, address(198, 18, 7, 2), true},        {both, address(198, 18, 7, 3), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].list.allows(cases[i].sender), cases[i].allowed) << "case " << i;
    // With 0 bits there is nothing to compare and each sender matches. This width is an edge of
    // its own: shifting a 32-bit value by 32 to make its mask is undefined in C++.
    EXPECT_TRUE(AllowList({{0, 0}}, {}).allows(address(203, 0, 113, 9)));
}

}  // namespace
