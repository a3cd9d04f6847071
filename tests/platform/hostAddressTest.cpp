// Which address the window shows, for interface lists as machines have them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/hostAddress.h"

namespace {

struct Case {
    const char* what;
    std::string resolved;
    std::vector<sys::InterfaceAddress> interfaces;
    std::string shown;
};

const sys::InterfaceAddress lo{"127.0.0.1", true, true};

TEST(ShownHostAddress, ReplacesLoopbackByTheFirstInterfaceThatIsUpAndNotLoopback)
{
    const std::vector<Case> cases = {
        {"a resolved network address stands", "198.18.0.2", {lo, {"198.19.100.7", true, false}}, "198.18.0.2"},
        {"127.0.1.1 from /etc/hosts", "127.0.1.1", {lo, {"198.18.0.2", true, false}}, "198.18.0.2"},
        {"127.0.0.1", "127.0.0.1", {lo, {"198.18.0.2", true, false}}, "198.18.0.2"},
        {"the first of several, in the system's order", "127.0.0.1",
         {lo, {"198.18.9.5", true, false}, {"198.18.0.2", true, false}}, "198.18.9.5"},
        {"an interface that is down is passed over", "127.0.0.1",
         {lo, {"198.18.9.5", false, false}, {"198.18.0.2", true, false}}, "198.18.0.2"},
        {"a second loopback interface is passed over", "127.0.0.1",
         {{"127.0.0.2", true, true}, lo, {"198.18.0.2", true, false}}, "198.18.0.2"},
        {"a 127 address without the loopback flag is passed over", "127.0.0.1",
         {{"127.1.2.3", true, false}, {"198.18.0.2", true, false}}, "198.18.0.2"},
        {"only loopback: loopback stays", "127.0.1.1", {lo}, "127.0.1.1"},
        {"only interfaces that are down: loopback stays", "127.0.0.1", {lo, {"198.18.0.2", false, false}}, "127.0.0.1"},
        {"no interfaces at all", "127.0.0.1", {}, "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::ShownHostAddress(c.resolved, c.interfaces), c.shown) << c.what;
}

}  // namespace
