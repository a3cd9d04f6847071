// The program started without a screen while another program holds TCP port 20000: UDP serves at
// once, the failure is printed with the listener and the port, and TCP comes up by itself once
// the port is free.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "platform/net/tcpServer.h"
#include "previewRegionsCleanup.h"
#include "toolRun.h"

using namespace std::chrono_literals;

namespace {

runner::ToolRun sendFrame(const char* protocol)
{
    return runner::runTool({FRAME_SENDER, protocol, "--timeout", "3000", "--all", "9"});
}

TEST(HeadlessStart, WithTheTcpPortBusyPrintsTheLineServesUdpAndTakesTheTcpPortOnceFree)
{
    const runner::PreviewRegionsCleanup cleanup;
    std::string taken;
    if (!runner::productionPortsFree(taken))
        GTEST_SKIP() << taken << " is in use; this test needs the program's own ports";
    net::TcpServer blocker([](net::TcpConnection&) {});
    std::string error;
    ASSERT_TRUE(blocker.activate("0.0.0.0", runner::TcpPort, error)) << error;

    runner::BridgeProcess program(BRIDGE_PROGRAM);
    ASSERT_TRUE(program.start(error)) << error;
    const std::string line = "TCP port 20000: Could not bind socket. Address and port are already in use.";
    ASSERT_TRUE(waitUntil([&] { return program.output().find(line) != std::string::npos; }, 20s))
        << "it printed:\n" << program.output();
    const runner::ToolRun udp = sendFrame("--udp");
    EXPECT_EQ(udp.exitCode, 0) << udp.output;

    blocker.deactivate();
    EXPECT_TRUE(program.waitUntilListening(5s)) << "TCP did not come up once the port was free";
    const runner::ToolRun tcp = sendFrame("--tcp");
    EXPECT_EQ(tcp.exitCode, 0) << tcp.output;
    EXPECT_EQ(program.output().find(line), program.output().rfind(line)) << "printed once per start";

    const runner::ProcessEnd end = program.stop(15s);
    EXPECT_TRUE(end.exited && end.code == 0) << "the program " << end.describe();
}

}  // namespace
