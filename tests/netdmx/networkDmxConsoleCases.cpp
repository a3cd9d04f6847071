// The consoles' inputs end to end, the cases that both programs pass: a console on the node
// side (another host of the test network) sends sACN to the bridge's input universes, and the
// bridge's preview regions and its own sACN output, as olad receives it, carry the merge of the
// show player's frame with the console's levels: by priority with per-channel priorities, by the
// highest level, and the show player's alone again once the console has gone (silent for 2.5 s)
// or ended its stream (at once).
#include <thread>

#include "networkDmxSharedCases.h"
#include "otherSender.h"

using namespace std::chrono_literals;

namespace netdmxTest {

namespace {

// The show player's frame of these cases, and what the console changes of it.
const Frame ShowFrame = Frame::with({{1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}, {513, 50}});

}  // namespace

// At 150 the console wins channels 2 and 3, whose per-channel priority is 150; its 0 leaves
// channels 1 and 4 to the show player, and it sends no more than 4 channels.
TEST_P(NetworkDmxOf, AConsolesChannelsReachThePreviewAndTheBridgesOwnSacnUntilItFallsSilent)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(
        startBridge({"--sacn", "--interface", bridgeInterface(), "--sacn-input", "--sacn-input-universes", "11,12"}));
    EXPECT_TRUE(printsLine({"sACN input: universes 11 and 12 for universe 1 and 2, from consoles on "}, 5s));
    ASSERT_NO_FATAL_FAILURE(sendFrame(ShowFrame));
    ASSERT_TRUE(previewShows(ShowFrame));
    ASSERT_TRUE(oladShows(ShowFrame));

    OtherSender console;
    OtherSenderSettings settings{Protocol::Sacn, nodeSide().ns, nodeSide().address, sacnGroup(11), {11}, 7, 150};
    settings.slots = 4;
    settings.channelPriorities = {0, 150, 150, 0};
    std::string error;
    ASSERT_TRUE(console.start(settings, error)) << error;
    const Frame merged = Frame::with({{1, 100}, {2, 7}, {3, 7}, {4, 100}, {5, 100}, {513, 50}});
    EXPECT_TRUE(previewShows(merged, 5s));
    EXPECT_TRUE(oladShows(merged, 5s));
    EXPECT_TRUE(linesWith("sACN: another source").empty()) << bridgeOutput();

    // Silent from now on: the merge holds for E1.31's 2.5 s, then the show player has its channels back.
    console.stop();
    const auto stopped = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(previewShows(merged, 0ms)) << "gone before 2.5 s";
    EXPECT_TRUE(previewShows(ShowFrame, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, 2400ms);
    EXPECT_TRUE(oladShows(ShowFrame, 1s));
    EXPECT_TRUE(printsLine({"sACN input: console \"Other sender of the tests\"", "has gone from universe 11 (silent for 2.5 s)"},
                           1s));
}

// By the highest level the console's 200 beats the show player's 100 whatever its priority; its
// Stream_Terminated gives the channels back at once, long before 2.5 s.
TEST_P(NetworkDmxOf, ByTheHighestLevelAConsoleThatEndsItsStreamGivesItsChannelsBackAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeInterface(), "--sacn-input",
                                         "--sacn-input-universes", "11,12", "--merge", "htp"}));
    ASSERT_NO_FATAL_FAILURE(sendFrame(ShowFrame));
    ASSERT_TRUE(previewShows(ShowFrame));

    OtherSender console;
    OtherSenderSettings settings{Protocol::Sacn, nodeSide().ns, nodeSide().address, sacnGroup(12), {12}, 200, 10};
    settings.slots = 2;
    std::string error;
    ASSERT_TRUE(console.start(settings, error)) << error;
    const Frame merged = Frame::with({{1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}, {513, 200}, {514, 200}});
    EXPECT_TRUE(previewShows(merged, 5s));
    EXPECT_TRUE(oladShows(merged, 5s));

    console.end();
    EXPECT_TRUE(previewShows(ShowFrame, 1s));
    EXPECT_TRUE(oladShows(ShowFrame, 1s));
    EXPECT_TRUE(printsLine({"sACN input: console \"Other sender of the tests\"", "has gone from universe 12 (it ended its stream)"},
                           1s));
}

}  // namespace netdmxTest
