// A Windows program of the Windows build under Wine in a test namespace, with a Wine session of
// its own there: what it sends leaves from the namespace's address and arrives on the node side.
// Needs the Windows build named in WINDOWS_BUILD_DIR: ./test.sh --windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "namespaceWine.h"
#include "packetCapture.h"
#include "testNetwork.h"
#include "wineBridge.h"

using namespace std::chrono_literals;
using namespace netdmxTest;

TEST(NamespaceWine, WindowsProgramSendsFromTheBridgeSide)
{
    if (const std::string reason = TestNetwork::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string build = runner::windowsBuildDir();
    if (build.empty())
        GTEST_SKIP() << "needs the Windows build in WINDOWS_BUILD_DIR and a Wine session: run ./test.sh --windows";
    TestNetwork network;
    std::string error;
    ASSERT_TRUE(network.create(error)) << error;
    PacketCapture atNode;
    ASSERT_TRUE(atNode.start(network.nodeSide().ns, network.nodeSide().interface, error)) << error;
    NamespaceWine wine(network, network.bridgeSide().ns, preparedWinePrefix(build));
    ASSERT_TRUE(wine.start(error)) << error;

    // One frame of level 1 over UDP; nothing answers, so frameSender ends with code 4.
    const auto sender = wine.startProgram({build + "/tools/frameSender/frameSender.exe", "--udp", "--host",
                                           network.nodeSide().address, "--all", "1", "--timeout", "500"},
                                          {}, error);
    ASSERT_TRUE(sender) << error;
    const runner::ProcessEnd end = sender->wait(60s);
    EXPECT_TRUE(end.exited && end.code == 4) << end.describe() << "\n" << sender->output();
    const auto frame = atNode.waitFor(toPort(20001), 5s);
    ASSERT_TRUE(frame) << sender->output();
    EXPECT_EQ(frame->source, network.bridgeSide().address);
    ASSERT_EQ(frame->payload.size(), 1025u + 8u) << "a frame and its stamp";
    EXPECT_TRUE(std::all_of(frame->payload.begin(), frame->payload.begin() + 1024, [](auto level) { return level == 1; }));
}
