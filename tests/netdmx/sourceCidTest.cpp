// The CID of the bridge's sACN source: the same from one call (and run) to the next, and
// different for another machine, host or user.
#include "netdmx/sourceCid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Basis = netdmx::SourceCid::Basis;

TEST(SourceCid, IsTheSameInEveryCall)
{
    const auto first = netdmx::ThisSourceCid();
    const auto second = netdmx::ThisSourceCid();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->cid, second->cid);
    EXPECT_EQ(first->basis, second->basis);
    EXPECT_EQ(first->cid[6] >> 4, 5) << "a name-based UUID of version 5";
    EXPECT_EQ(first->cid[8] >> 6, 0b10) << "the RFC 4122 variant";
}

TEST(SourceCid, DiffersByMachineUserAndBasis)
{
    // Each differs from the first in one thing: the machine, the user, the basis, or where the
    // two names meet.
    const std::set<netdmx::Uuid> cids = {
        *netdmx::CidOf(Basis::MachineIdentity, "0123456789abcdef0123456789abcde4", "alice"),
        *netdmx::CidOf(Basis::MachineIdentity, "0123456789abcdef0123456789abcde5", "alice"),
        *netdmx::CidOf(Basis::MachineIdentity, "0123456789abcdef0123456789abcde4", "bob"),
        *netdmx::CidOf(Basis::HostName, "0123456789abcdef0123456789abcde4", "alice"),
        *netdmx::CidOf(Basis::MachineIdentity, "0123456789abcdef0123456789abcde4a", "lice"),
    };
    EXPECT_EQ(cids.size(), 5u);
}

}  // namespace
