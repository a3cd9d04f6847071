// Which interface the network outputs take for what --interface names, and the addresses and text
// they derive from it.
#include "netdmx/interfaceChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dottedQuad.h"

namespace {

using sys::Ipv4Interface;

// As the system lists them: an interface with two addresses comes twice.
const std::vector<Ipv4Interface> Interfaces = {
    {"lo", address(127, 0, 0, 1), address(255, 0, 0, 0), true, true},
    {"eth0", address(198, 18, 9, 5), address(255, 255, 255, 0), true, false},
    {"eth1", address(198, 18, 0, 1), address(255, 255, 255, 0), true, false},
    {"eth1", address(198, 19, 5, 1), address(255, 255, 0, 0), true, false},
    {"Ethernet 2", address(198, 18, 7, 2), address(255, 255, 255, 252), false, false},
};

TEST(ChooseInterface, FindsAnInterfaceByItsNameOrByOneOfItsAddresses)
{
    struct Case {
        const char* wanted;
        std::optional<std::size_t> chosen;  // in Interfaces
    };
    const std::vector<Case> cases = {
        {"eth0", 1},
        {"198.18.9.5", 1},
        {"eth1", 2},  // by name: its first address
        {"198.18.0.1", 2},
        {"198.19.5.1", 3},  // by its second address: that one, with its own netmask
        {"Ethernet 2", 4},  // names with spaces, as Windows gives them; one that is down, too
        {"127.0.0.1", 0},
        {"eth2", {}},
        {"198.18.9.6", {}},
        {"ETH0", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::optional<Ipv4Interface> chosen = netdmx::ChooseInterface(c.wanted, Interfaces);
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << '"' << c.wanted << '"';
        if (!chosen)
            continue;
        const Ipv4Interface& expected = Interfaces[*c.chosen];
        EXPECT_EQ(chosen->name, expected.name) << c.wanted;
        EXPECT_EQ(chosen->address, expected.address) << c.wanted;
        EXPECT_EQ(chosen->netmask, expected.netmask) << c.wanted;
    }
    EXPECT_FALSE(netdmx::ChooseInterface("eth0", {}));
}

TEST(DirectedBroadcast, SetsTheHostPartOfTheInterfacesAddress)
{
    struct Case {
        std::size_t interface;  // in Interfaces
        netdmx::Ipv4 broadcast;
    };
    const std::vector<Case> cases = {
        {0, address(127, 255, 255, 255)},
        {2, address(198, 18, 0, 255)},
        {3, address(198, 19, 255, 255)},
        {4, address(198, 18, 7, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netdmx::DirectedBroadcast(Interfaces[c.interface]), c.broadcast) << Interfaces[c.interface].name;
}

TEST(InterfaceText, NamesTheInterfaceAndTheAddressInUse)
{
    EXPECT_EQ(netdmx::InterfaceText(Interfaces[3]), "eth1 (198.19.5.1)");
    EXPECT_EQ(netdmx::InterfaceText(Interfaces[4]), "Ethernet 2 (198.18.7.2)");
}

}  // namespace
