// The whole road, with the real program as its own process on its own ports and region names:
// frames from the frameSender tool over TCP and UDP, levels read back with previewReader and
// by watching the regions. Runs alone (the ports are fixed) and is skipped while a port is taken.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "output/runPreviewReader.h"
#include "previewRegionsCleanup.h"
#include "regionWatch.h"
#include "senderLink.h"
#include "toolRun.h"

using namespace std::chrono_literals;
using runner::UniverseLevels;

namespace {

UniverseLevels universeOf(std::uint8_t level)
{
    UniverseLevels levels;
    levels.fill(level);
    return levels;
}

runner::ToolRun send(const std::string& protocol, std::vector<std::string> args)
{
    args.insert(args.begin(), {FRAME_SENDER, protocol, "--timeout", "5000"});
    return runner::runTool(args);
}

// A TCP connection to the program that the test keeps open.
class Peer {
public:
    Peer() { connected_ = link_.connect("127.0.0.1", runner::TcpPort, 5000, error_) == sender::LinkStatus::Ok; }
    bool connected() const { return connected_; }
    bool sendBytes(const std::vector<std::uint8_t>& bytes)
    {
        return link_.send(bytes, error_) == sender::LinkStatus::Ok;
    }

private:
    sender::TcpLink link_;
    std::string error_;
    bool connected_ = false;
};

}  // namespace

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string taken;
        if (!runner::productionPortsFree(taken))
            GTEST_SKIP() << taken << " is in use; these tests need the program's own ports";
        std::string error;
        ASSERT_TRUE(program_.start(error)) << error;
        ASSERT_TRUE(program_.waitUntilListening(20s)) << "the program does not listen on TCP port "
                                                         "20000; it printed:\n"
                                                      << program_.output();
        ASSERT_TRUE(waitUntil([&] { return watch_.open(error); }, 10s)) << error;
        // A fresh program publishes all zeros from its first tick (a region may hold an older
        // run's text until then).
        ASSERT_TRUE(showsEverywhere(0)) << program_.output();
    }

    void TearDown() override
    {
        if (program_.running()) {
            const runner::ProcessEnd end = program_.stop(15s);
            EXPECT_TRUE(end.exited && end.code == 0) << "the program " << end.describe();
        }
    }

    bool shows(const UniverseLevels& universe1, const UniverseLevels& universe2)
    {
        return waitUntil(
            [&] {
                UniverseLevels one, two;
                return watch_.levels(1, one) && watch_.levels(2, two) && one == universe1 &&
                       two == universe2;
            },
            10s);
    }

    bool showsEverywhere(std::uint8_t level) { return shows(universeOf(level), universeOf(level)); }

    const runner::PreviewRegionsCleanup cleanup_;  // first in, last out
    runner::BridgeProcess program_{BRIDGE_PROGRAM};
    runner::RegionWatch watch_;
};

class EndToEndBy : public EndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(EndToEndBy, NewestValidFrameIsWhatBothRegionsShow)
{
    // Thirty frames as fast as they are acknowledged, then one with distinct levels.
    const auto ramp = send(GetParam(), {"--ramp", "--count", "30", "--rate", "0"});
    ASSERT_EQ(ramp.exitCode, 0) << ramp.output;
    EXPECT_NE(ramp.output.find("sent 30 acknowledged 30 lost 0 wrong 0"), std::string::npos)
        << ramp.output;
    // At --rate 0 the ramp's UDP stamps run a millisecond apart, ahead of the clock; the next
    // run's stamps start from the clock and would be stale until it has caught up.
    std::this_thread::sleep_for(100ms);
    const auto last = send(GetParam(), {"--set", "1=255,2=0,3=16,512=1,513=7,1024=99"});
    ASSERT_EQ(last.exitCode, 0) << last.output;

    UniverseLevels universe1 = universeOf(0), universe2 = universeOf(0);
    universe1[0] = 255;
    universe1[2] = 16;
    universe1[511] = 1;
    universe2[0] = 7;
    universe2[511] = 99;
    ASSERT_TRUE(shows(universe1, universe2));

    const ReaderRun reader = runPreviewReader("--dump");
    ASSERT_EQ(reader.exitCode, 0) << reader.output;
    EXPECT_EQ(dumpedLevels(reader.output, 1), std::vector<int>(universe1.begin(), universe1.end()));
    EXPECT_EQ(dumpedLevels(reader.output, 2), std::vector<int>(universe2.begin(), universe2.end()));
}

TEST_P(EndToEndBy, FrameWithWrongChecksumNeverShows)
{
    ASSERT_EQ(send(GetParam(), {"--all", "10"}).exitCode, 0);
    ASSERT_TRUE(showsEverywhere(10));

    // Watch channel 1 of universe 1 and channel 512 of universe 2 while the bad frames arrive,
    // over many ticks, until the good frame after them shows on both. A read during a write may
    // mix the digits of two levels (the regions have no lock), so only the bad level itself is
    // looked for.
    std::set<int> seen;  // the watcher's until it has been joined
    runner::RegionWatch watch;  // the watcher's own handles
    std::string error;
    ASSERT_TRUE(watch.open(error)) << error;
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        bool good1 = false, good2 = false;
        while (!(good1 && good2) && std::chrono::steady_clock::now() < deadline) {
            const int level1 = watch.level(1, 1);
            const int level2 = watch.level(2, 512);
            seen.insert(level1);
            seen.insert(level2);
            good1 = good1 || level1 == 20;
            good2 = good2 || level2 == 20;
            std::this_thread::sleep_for(200us);
        }
    });
    const auto bad = send(GetParam(), {"--all", "200", "--wrong-checksum", "--count", "25", "--rate", "50"});
    const auto good = send(GetParam(), {"--all", "20"});
    watcher.join();

    EXPECT_EQ(bad.exitCode, 0) << "bad frames are acknowledged like any other:\n" << bad.output;
    EXPECT_NE(bad.output.find("sent 25 acknowledged 25"), std::string::npos) << bad.output;
    EXPECT_EQ(good.exitCode, 0) << good.output;
    std::string levels;
    for (int level : seen)
        levels += std::to_string(level) + " ";
    EXPECT_EQ(seen.count(200), 0u) << "levels seen: " << levels;
    EXPECT_TRUE(seen.count(10) && seen.count(20)) << "levels seen: " << levels;
    EXPECT_TRUE(showsEverywhere(20));
}

INSTANTIATE_TEST_SUITE_P(Protocols, EndToEndBy, ::testing::Values("--tcp", "--udp"),
                         [](const auto& info) { return info.param.substr(2); });

TEST_F(EndToEnd, EndRequestWithPeersConnectedExitsZeroAndFreesItsPorts)
{
    Peer idle, midMessage, sender;
    ASSERT_TRUE(idle.connected() && midMessage.connected() && sender.connected());
    ASSERT_TRUE(midMessage.sendBytes({0x01, 0x04}));  // half of a length
    ASSERT_EQ(send("--udp", {"--all", "5"}).exitCode, 0);
    ASSERT_TRUE(showsEverywhere(5));

    const runner::ProcessEnd end = program_.stop(15s);
    EXPECT_TRUE(end.exited) << "the program " << end.describe() << "; it printed:\n"
                            << program_.output();
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(runner::programPortsReleased());
}
