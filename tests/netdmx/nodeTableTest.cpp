#include "netdmx/nodeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dottedQuad.h"

namespace {

using netdmx::ArtNodeEvent;
using netdmx::ArtNodeReply;
using netdmx::ArtNodeTable;
using netdmx::Ipv4;
using Kind = ArtNodeEvent::Kind;
using std::chrono::seconds;

constexpr std::uint16_t UniverseA = 0x0010;
constexpr std::uint16_t UniverseB = 0x0123;
constexpr Ipv4 Interface = address(198, 18, 0, 1);
constexpr Ipv4 Mask24 = address(255, 255, 255, 0);
constexpr Ipv4 Mask16 = address(255, 255, 0, 0);
const ArtNodeTable::Clock::time_point T0{};

// A reply of a node whose ports are all outputs on these Port-Addresses.
ArtNodeReply outputs(std::vector<std::uint16_t> portAddresses, std::uint8_t bindIndex = 1,
                     std::string name = "node")
{
    ArtNodeReply reply;
    reply.shortName = std::move(name);
    reply.bindIndex = bindIndex;
    for (const std::uint16_t portAddress : portAddresses)
        reply.ports.push_back({true, portAddress});
    return reply;
}

struct Expected {
    Kind kind;
    Ipv4 address;
    std::string shortName;
    std::uint16_t portAddress;
};

void expectEvents(const std::vector<ArtNodeEvent>& events, const std::vector<Expected>& expected)
{
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << "event " << i;
        EXPECT_EQ(events[i].address, expected[i].address) << "event " << i;
        EXPECT_EQ(events[i].shortName, expected[i].shortName) << "event " << i;
        EXPECT_EQ(events[i].portAddress, expected[i].portAddress) << "event " << i;
    }
}

TEST(ArtNodeTable, ShowsEachNodeKeptWithItsNamesAndThoseOfOurPortAddressesItOutputs)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    ArtNodeReply rack = outputs({0x0001, UniverseB}, 1, "Rack");
    rack.longName = "Dimmer rack, stage left";
    table.takeReply(rack, address(198, 18, 0, 30), T0);
    table.takeReply(outputs({UniverseA}, 1, "Wash"), address(198, 18, 0, 20), T0);
    table.takeReply(outputs({UniverseB}, 2, "Wash"), address(198, 18, 0, 20), T0);
    table.takeReply(outputs({0x0001}, 1, "Other"), address(198, 18, 0, 40), T0);

    const std::vector<netdmx::ArtNodeSeen> seen = table.seen();
    ASSERT_EQ(seen.size(), 2u) << "not the node of other Port-Addresses";
    EXPECT_EQ(seen[0].address, address(198, 18, 0, 20));
    EXPECT_EQ(seen[0].shortName, "Wash");
    EXPECT_EQ(seen[0].portAddresses, (std::vector<std::uint16_t>{UniverseA, UniverseB})) << "of both its parts";
    EXPECT_EQ(seen[1].shortName, "Rack");
    EXPECT_EQ(seen[1].longName, "Dimmer rack, stage left");
    EXPECT_EQ(seen[1].portAddresses, std::vector<std::uint16_t>{UniverseB});
}

TEST(ArtNodeTable, KeepsANodeThatOutputsOneOfTheTwoPortAddresses)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 node = address(198, 18, 0, 20);

    expectEvents(table.takeReply(outputs({0x0001, UniverseA}, 1, "Rack"), node, T0),
                 {{Kind::Found, node, "Rack", UniverseA}});

    EXPECT_EQ(table.destinations(UniverseA), std::vector<Ipv4>{node});
    EXPECT_TRUE(table.destinations(UniverseB).empty());
    EXPECT_TRUE(table.destinations(0x0001).empty()) << "not one of ours";
}

TEST(ArtNodeTable, KeepsNoNodeWithoutAnOutputOfOurs)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    ArtNodeReply inputOnly = outputs({UniverseA, UniverseB});
    for (auto& port : inputOnly.ports)
        port.output = false;

    EXPECT_TRUE(table.takeReply(inputOnly, address(198, 18, 0, 20), T0).empty());
    EXPECT_TRUE(table.takeReply(outputs({0x0011, 0x0122}), address(198, 18, 0, 21), T0).empty());
    EXPECT_TRUE(table.takeReply(ArtNodeReply{}, address(198, 18, 0, 22), T0).empty()) << "no ports";
    EXPECT_EQ(table.size(), 0u);
}

TEST(ArtNodeTable, ANodeOutputtingBothIsFoundForEach)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 node = address(198, 18, 0, 20);
    expectEvents(table.takeReply(outputs({UniverseB, UniverseA}), node, T0),
                 {{Kind::Found, node, "node", UniverseA}, {Kind::Found, node, "node", UniverseB}});
    EXPECT_EQ(table.size(), 1u);
}

TEST(ArtNodeTable, EachReplyRefreshesTheNodeAndIsDroppedTenSecondsAfterTheLast)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 node = address(198, 18, 0, 20);
    table.takeReply(outputs({UniverseA}), node, T0);

    EXPECT_TRUE(table.takeReply(outputs({UniverseA}), node, T0 + seconds(9)).empty()) << "nothing new";
    EXPECT_TRUE(table.expire(T0 + seconds(18)).empty()) << "9 s after its last reply";
    EXPECT_TRUE(table.expire(T0 + seconds(19) - std::chrono::nanoseconds(1)).empty());
    expectEvents(table.expire(T0 + seconds(19)), {{Kind::Dropped, node, "node", UniverseA}});

    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.destinations(UniverseA).empty());
    EXPECT_TRUE(table.expire(T0 + seconds(60)).empty()) << "dropped once";
}

TEST(ArtNodeTable, ExpiryDropsOnlyTheSilentNodes)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 silent = address(198, 18, 0, 20);
    const Ipv4 talking = address(198, 18, 0, 21);
    table.takeReply(outputs({UniverseA, UniverseB}, 1, "silent"), silent, T0);
    table.takeReply(outputs({UniverseA}, 1, "talking"), talking, T0 + seconds(5));

    expectEvents(table.expire(T0 + seconds(10)),
                 {{Kind::Dropped, silent, "silent", UniverseA}, {Kind::Dropped, silent, "silent", UniverseB}});
    EXPECT_EQ(table.destinations(UniverseA), std::vector<Ipv4>{talking});
}

TEST(ArtNodeTable, AReplyReplacesTheNodesPorts)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 node = address(198, 18, 0, 20);
    table.takeReply(outputs({UniverseA}, 1, "old name"), node, T0);

    expectEvents(table.takeReply(outputs({UniverseB}, 1, "new name"), node, T0 + seconds(1)),
                 {{Kind::Dropped, node, "new name", UniverseA}, {Kind::Found, node, "new name", UniverseB}});
    EXPECT_TRUE(table.destinations(UniverseA).empty());
    EXPECT_EQ(table.destinations(UniverseB), std::vector<Ipv4>{node});

    expectEvents(table.takeReply(outputs({0x0777}, 1, "new name"), node, T0 + seconds(2)),
                 {{Kind::Dropped, node, "new name", UniverseB}});
    EXPECT_EQ(table.size(), 0u) << "no output of ours left";
}

TEST(ArtNodeTable, TheBindIndexPartsOfANodeAreOneNodeAtOneAddress)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 node = address(198, 18, 0, 30);
    expectEvents(table.takeReply(outputs({UniverseA}, 1), node, T0), {{Kind::Found, node, "node", UniverseA}});
    expectEvents(table.takeReply(outputs({UniverseB}, 2), node, T0), {{Kind::Found, node, "node", UniverseB}});
    EXPECT_TRUE(table.takeReply(outputs({UniverseA}, 3), node, T0).empty()) << "UniverseA was found already";

    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.destinations(UniverseA), std::vector<Ipv4>{node}) << "one packet to the address";
    EXPECT_EQ(table.destinations(UniverseB), std::vector<Ipv4>{node});

    // Part 1 moves to UniverseB; part 3 still outputs UniverseA.
    EXPECT_TRUE(table.takeReply(outputs({UniverseB}, 1), node, T0 + seconds(1)).empty());
    EXPECT_EQ(table.destinations(UniverseA), std::vector<Ipv4>{node});
    expectEvents(table.expire(T0 + seconds(10)), {{Kind::Dropped, node, "node", UniverseA}});
    EXPECT_EQ(table.size(), 1u) << "only part 1, heard later, is left";
    EXPECT_TRUE(table.destinations(UniverseA).empty());
    EXPECT_EQ(table.destinations(UniverseB), std::vector<Ipv4>{node});
}

TEST(ArtNodeTable, OneHostAnsweringForEveryBindIndexKeepsNoOtherNodeOut)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    const Ipv4 crowd = address(198, 18, 0, 66);
    std::vector<ArtNodeEvent> events;
    for (int round = 0; round < 3; ++round)
        for (int bindIndex = 0; bindIndex < 256; ++bindIndex)
            for (const ArtNodeEvent& event :
                 table.takeReply(outputs({UniverseA, UniverseB}, static_cast<std::uint8_t>(bindIndex), "crowd"),
                                 crowd, T0 + seconds(round)))
                events.push_back(event);
    expectEvents(events, {{Kind::Found, crowd, "crowd", UniverseA},
                          {Kind::Found, crowd, "crowd", UniverseB},
                          {Kind::PartsFull, crowd, "crowd", UniverseA}});
    EXPECT_EQ(table.size(), 1u);

    const Ipv4 real = address(198, 18, 0, 20);
    expectEvents(table.takeReply(outputs({UniverseA}, 1, "Rack"), real, T0 + seconds(3)),
                 {{Kind::Found, real, "Rack", UniverseA}});
    EXPECT_EQ(table.destinations(UniverseA), (std::vector<Ipv4>{real, crowd}));
}

TEST(ArtNodeTable, DestinationsAreAscendingAndEachOnce)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    for (const std::uint8_t host : {40, 7, 200, 7, 9})
        table.takeReply(outputs({UniverseA}, host == 7 ? 2 : 1), address(198, 18, 0, host), T0);
    table.takeReply(outputs({UniverseA}, 1), address(198, 18, 0, 7), T0);
    EXPECT_EQ(table.destinations(UniverseA),
              (std::vector<Ipv4>{address(198, 18, 0, 7), address(198, 18, 0, 9), address(198, 18, 0, 40),
                                 address(198, 18, 0, 200)}));
}

// Art-Net 4 unicasts ArtDmx to every subscriber of a Port-Address and never broadcasts it,
// however many nodes there are.
TEST(ArtNodeTable, EveryNodeOnAPortAddressGetsItByUnicastHoweverMany)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    for (std::uint8_t host = 10; host < 50; ++host)
        table.takeReply(outputs({UniverseA}), address(198, 18, 0, host), T0);
    ASSERT_EQ(table.destinations(UniverseA).size(), 40u);

    // A second part of a node already there is no 41st address.
    table.takeReply(outputs({UniverseA}, 2), address(198, 18, 0, 10), T0);
    ASSERT_EQ(table.destinations(UniverseA).size(), 40u);

    for (std::uint8_t host = 50; host < 250; ++host)
        table.takeReply(outputs({UniverseA, UniverseB}), address(198, 18, 0, host), T0);
    const std::vector<Ipv4> a = table.destinations(UniverseA);
    ASSERT_EQ(a.size(), 240u);
    EXPECT_EQ(a.front(), address(198, 18, 0, 10));
    EXPECT_EQ(a.back(), address(198, 18, 0, 249));
    EXPECT_EQ(std::count(a.begin(), a.end(), address(198, 18, 0, 255)), 0) << "never the directed broadcast";
    EXPECT_EQ(table.destinations(UniverseB).size(), 200u) << "each on its own";

    table.expire(T0 + seconds(10));
    EXPECT_TRUE(table.destinations(UniverseA).empty());
}

TEST(ArtNodeTable, Keeps256NodesAndSaysOnceThatItIsFull)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask16);
    auto host = [](int i) {
        return address(198, 18, static_cast<std::uint8_t>(1 + i / 250), static_cast<std::uint8_t>(1 + i % 250));
    };
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table.takeReply(outputs({UniverseA}), host(i), T0 + seconds(i % 2)).size(), 1u) << "node " << i;
    ASSERT_EQ(table.size(), 256u);

    expectEvents(table.takeReply(outputs({UniverseB}, 1, "one too many"), host(256), T0 + seconds(1)),
                 {{Kind::TableFull, host(256), "one too many", UniverseB}});
    EXPECT_TRUE(table.takeReply(outputs({UniverseA}), host(257), T0 + seconds(1)).empty()) << "told once";
    EXPECT_TRUE(table.takeReply(outputs({UniverseA}), host(256), T0 + seconds(1)).empty());
    EXPECT_EQ(table.size(), 256u);
    EXPECT_EQ(table.destinations(UniverseA).size(), 256u) << "each node by unicast, up to the table's bound";
    EXPECT_TRUE(table.destinations(UniverseB).empty());

    EXPECT_TRUE(table.takeReply(outputs({UniverseA}), host(0), T0 + seconds(5)).empty())
        << "a known node refreshes";
    EXPECT_EQ(table.expire(T0 + seconds(10)).size(), 127u) << "the nodes last heard at 0 s but the refreshed one";
    expectEvents(table.takeReply(outputs({UniverseA}), host(300), T0 + seconds(10)),
                 {{Kind::Found, host(300), "node", UniverseA}});
}

struct RefusedCase {
    std::string name;
    Ipv4 source;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSource : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSource, IsNeverKeptNorSentTo)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    ArtNodeReply reply = outputs({UniverseA, UniverseB});
    reply.address = address(198, 18, 0, 20);  // a fine address in the IP field changes nothing
    EXPECT_TRUE(table.takeReply(reply, GetParam().source, T0).empty());
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.destinations(UniverseA).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedSource,
    testing::Values(RefusedCase{"Any", address(0, 0, 0, 0)},
                    RefusedCase{"LimitedBroadcast", address(255, 255, 255, 255)},
                    RefusedCase{"MulticastLowest", address(224, 0, 0, 0)},
                    RefusedCase{"MulticastSacn", address(239, 255, 0, 1)},
                    RefusedCase{"MulticastHighest", address(239, 255, 255, 255)},
                    RefusedCase{"DirectedBroadcast", address(198, 18, 0, 255)},
                    RefusedCase{"NetworkAddress", address(198, 18, 0, 0)},
                    RefusedCase{"NeighbouringSubnet", address(198, 18, 1, 20)},
                    RefusedCase{"ElsewhereEntirely", address(198, 19, 0, 20)},
                    RefusedCase{"Loopback", address(127, 0, 0, 1)}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(ArtNodeTable, TakesEveryHostOfTheSubnet)
{
    ArtNodeTable table({UniverseA, UniverseB}, Interface, Mask24);
    for (const Ipv4 source : {address(198, 18, 0, 1), address(198, 18, 0, 2), address(198, 18, 0, 254)})
        EXPECT_EQ(table.takeReply(outputs({UniverseA}), source, T0).size(), 1u) << std::hex << source;
}

}  // namespace
