// This machine's IPv4 interfaces as the system lists them: the loopback interface is always there.
#include "platform/sys/networkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(Ipv4Interfaces, ListTheLoopbackInterfaceWithItsNetmask)
{
    const std::vector<sys::Ipv4Interface> interfaces = sys::ipv4Interfaces();
    const auto loopback = std::ranges::find(interfaces, 0x7F000001u, &sys::Ipv4Interface::address);
    ASSERT_NE(loopback, interfaces.end()) << interfaces.size() << " interfaces, none with 127.0.0.1";
    // Its name is the system's own ("lo" on Linux; Windows and Wine name it otherwise).
    EXPECT_FALSE(loopback->name.empty());
    EXPECT_EQ(loopback->netmask, 0xFF000000u);
    EXPECT_TRUE(loopback->up);
    EXPECT_TRUE(loopback->loopback);
}

TEST(Ipv4Interfaces, GiveEveryNetmaskAsOnesThenZeros)
{
    for (const sys::Ipv4Interface& one : sys::ipv4Interfaces()) {
        const std::uint32_t hostPart = ~one.netmask;
        EXPECT_EQ(hostPart & (hostPart + 1), 0u) << one.name << ": " << std::hex << one.netmask;
    }
}

}  // namespace
