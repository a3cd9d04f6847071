// The single-instance claim: one holder per name and user, released however the holder ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/sys/singleInstance.h"

namespace {

constexpr char Name[] = "single-instance-test";

// A private runtime directory (and temporary directory) for the test, so that nothing else
// on the machine shares its claims.
class SingleInstanceClaim : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/single-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("TMPDIR");
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
};

TEST_F(SingleInstanceClaim, ASecondClaimFailsWhileTheFirstIsHeldAndSucceedsAfterIt)
{
    auto holder = std::make_unique<sys::SingleInstance>(Name);
    EXPECT_TRUE(holder->first());
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + Name + ".lock"));
    {
        const sys::SingleInstance second(Name);
        EXPECT_FALSE(second.first());
    }
    EXPECT_TRUE(sys::SingleInstance("another-name").first());
    holder.reset();
    EXPECT_TRUE(sys::SingleInstance(Name).first());
}

// The claim of a process that was killed outright goes with it; a live one is seen from outside.
TEST_F(SingleInstanceClaim, AKilledHolderLeavesNothingThatBlocksTheNextClaim)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const sys::SingleInstance claim(Name);
        const char byte = claim.first() ? 1 : 0;
        [[maybe_unused]] auto n = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(byte, 1) << "the child holds the claim";
    EXPECT_FALSE(sys::SingleInstance(Name).first());

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(sys::SingleInstance(Name).first());
}

TEST_F(SingleInstanceClaim, WithoutARuntimeDirectoryTheTemporaryDirectoryHoldsAClaimPerUser)
{
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir_.c_str(), 1);
    const sys::SingleInstance first(Name);
    EXPECT_TRUE(first.first());
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + Name + "-" + std::to_string(getuid()) + ".lock"));
    EXPECT_FALSE(sys::SingleInstance(Name).first());
}

}  // namespace
