// The claim of a single copy as Windows keeps it: a named mutex of the logon session, which goes
// with the last handle, so a copy that died never blocks the next start.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sys/singleInstance.h"
#include "support/testProcess.h"

namespace {

TEST(SingleInstanceClaim, ASecondClaimFailsWhileTheFirstIsHeldAndSucceedsAfterIt)
{
    const std::string name = "single-instance-test-" + std::to_string(testProcess::id());
    auto holder = std::make_unique<sys::SingleInstance>(name);
    EXPECT_TRUE(holder->first());
    {
        const sys::SingleInstance second(name);
        EXPECT_FALSE(second.first());
    }
    EXPECT_TRUE(sys::SingleInstance(name + "-other").first());
    holder.reset();
    EXPECT_TRUE(sys::SingleInstance(name).first());
}

}  // namespace
