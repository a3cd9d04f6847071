// The lines an output writes about its sends: one when they start failing, one when they work
// again, and nothing for the sends in between.
#include "netdmx/sendHealth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Send {
    bool sent;
    const char* error;  // the socket's reason when it failed
    std::optional<std::string> line;
};

const std::string Fails = "sACN: sending fails (Network is unreachable); the output goes on by itself once it works";
const std::string Works = "sACN: sending works again";

TEST(SendHealth, TellsTheTurnsFromWorkingToFailingAndBackOnly)
{
    struct Case {
        const char* what;
        std::vector<Send> sends;
    };
    const std::vector<Case> cases = {
        {"sends that work say nothing", {{true, "", {}}, {true, "", {}}, {true, "", {}}}},
        {"the very first send fails", {{false, "Network is unreachable", Fails}, {true, "", Works}}},
        {"a failure after successes, told once however long it lasts",
         {{true, "", {}},
          {false, "Network is unreachable", Fails},
          {false, "Network is unreachable", {}},
          {false, "No buffer space available", {}},
          {true, "", Works},
          {true, "", {}}}},
        {"it fails again after it worked again",
         {{false, "Network is unreachable", Fails},
          {true, "", Works},
          {false, "Network is unreachable", Fails},
          {true, "", Works}}},
    };
    for (const Case& c : cases) {
        netdmx::SendHealth health("sACN");
        for (std::size_t i = 0; i < c.sends.size(); ++i)
            EXPECT_EQ(health.after(c.sends[i].sent, c.sends[i].error), c.sends[i].line) << c.what << ", send " << i;
    }
}

TEST(SendHealth, NamesItsProtocolAndTheReasonOfTheFirstFailure)
{
    netdmx::SendHealth health("Art-Net");
    EXPECT_EQ(health.after(false, "No route to host"),
              "Art-Net: sending fails (No route to host); the output goes on by itself once it works");
    EXPECT_EQ(health.after(true, ""), "Art-Net: sending works again");
}

}  // namespace
