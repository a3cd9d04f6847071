// A second copy of the program, started while the first runs: it says so and ends without
// touching the regions, the ports or the USB interface; the first goes on serving. A copy
// started after the first has ended, or was killed, starts as usual.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "previewRegionsCleanup.h"
#include "regionWatch.h"
#include "support/testProcess.h"
#include "toolRun.h"

using namespace std::chrono_literals;

namespace {

bool sendLevels(const std::string& levels)
{
    return runner::runTool({FRAME_SENDER, "--tcp", "--timeout", "5000", "--set", levels}).exitCode == 0;
}

class SecondCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string taken;
        if (!runner::productionPortsFree(taken))
            GTEST_SKIP() << taken << " is in use; these tests need the program's own ports";
        // A runtime directory of the test's own: on Linux no other copy on this machine counts.
        runtimeDir_ = std::filesystem::temp_directory_path() /
                      ("second-copy-" + std::to_string(testProcess::id()));
        std::filesystem::create_directories(runtimeDir_);
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);  // as the system's
        testProcess::setEnv("XDG_RUNTIME_DIR", runtimeDir_.string().c_str());
    }
    void TearDown() override
    {
        testProcess::unsetEnv("XDG_RUNTIME_DIR");
        if (!runtimeDir_.empty())
            std::filesystem::remove_all(runtimeDir_);
    }

    // Starts a copy and waits until it serves TCP.
    void startServing(runner::BridgeProcess& copy)
    {
        std::string error;
        ASSERT_TRUE(copy.start(error)) << error;
        ASSERT_TRUE(copy.waitUntilListening(20s)) << "it printed:\n" << copy.output();
    }

    const runner::PreviewRegionsCleanup cleanup_;  // first in, last out
    std::filesystem::path runtimeDir_;
};

TEST_F(SecondCopy, SaysSoAndEndsWithoutChangingEitherRegionWhileTheFirstGoesOnServing)
{
    runner::BridgeProcess first(BRIDGE_PROGRAM);
    startServing(first);
    runner::RegionWatch watch;
    std::string error;
    ASSERT_TRUE(waitUntil([&] { return watch.open(error); }, 10s)) << error;
    ASSERT_TRUE(sendLevels("1=255,2=128,513=64"));
    ASSERT_TRUE(waitUntil([&] { return watch.level(1, 1) == 255 && watch.level(1, 2) == 128 && watch.level(2, 1) == 64; }, 10s));

    // Every read of both regions while the second copy lives and a while after it.
    std::atomic<bool> watching{true};
    std::atomic<int> otherTexts{0};
    std::thread watcher([&] {
        runner::RegionWatch own;
        std::string ownError;
        if (!own.open(ownError)) {
            ++otherTexts;
            return;
        }
        while (watching) {
            if (own.level(1, 1) != 255 || own.level(1, 2) != 128 || own.level(2, 1) != 64)
                ++otherTexts;
            std::this_thread::sleep_for(200us);
        }
    });
    runner::BridgeProcess second(BRIDGE_PROGRAM);
    ASSERT_TRUE(second.start(error)) << error;
    // Where it has a screen (Windows) it says so in a box as well, and ends once that is closed
    // as its OK button would close it.
    waitUntil([&] { return !second.running(); }, 5s);
    const runner::ProcessEnd end = second.stop(10s);
    std::this_thread::sleep_for(300ms);  // a copy that went on would write its zeros by now
    watching = false;
    watcher.join();

    ASSERT_FALSE(end.timedOut) << "the second copy still ran; it printed:\n" << second.output();
    EXPECT_TRUE(end.exited && end.code == 1) << "the second copy " << end.describe();
    EXPECT_EQ(second.output(), "Receive Data From LumetoNet is already running.\n");
    EXPECT_EQ(otherTexts, 0) << "the regions changed while the second copy ran";

    EXPECT_TRUE(first.running());
    ASSERT_TRUE(sendLevels("1=7")) << "the first copy no longer acknowledges";
    EXPECT_TRUE(waitUntil([&] { return watch.level(1, 1) == 7; }, 10s));
    const runner::ProcessEnd firstEnd = first.stop(15s);
    EXPECT_TRUE(firstEnd.exited && firstEnd.code == 0) << "the first copy " << firstEnd.describe();
}

// The first copy ends as usual, or is killed outright (a crash).
class CopyAfterTheFirst : public SecondCopy, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyAfterTheFirst, StartsAsUsual)
{
    {
        runner::BridgeProcess first(BRIDGE_PROGRAM);
        startServing(first);
        if (GetParam()) {
            first.kill();
        } else {
            const runner::ProcessEnd end = first.stop(15s);
            ASSERT_TRUE(end.exited && end.code == 0) << "the first copy " << end.describe();
        }
    }
    runner::BridgeProcess next(BRIDGE_PROGRAM);
    startServing(next);
    const runner::ProcessEnd end = next.stop(15s);
    EXPECT_TRUE(end.exited && end.code == 0) << "the next copy " << end.describe() << "; it printed:\n" << next.output();
}

INSTANTIATE_TEST_SUITE_P(Ends, CopyAfterTheFirst, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Killed") : std::string("Closed"); });

}  // namespace
