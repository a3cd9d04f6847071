// The program as its own process: it starts without a display and a request to end, as the
// system or a user sends it (SIGTERM or SIGINT on Linux, taskkill on Windows), runs the same
// shutdown as its close button.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridgeProcess.h"
#include "platform/net/tcpServer.h"
#include "previewRegionsCleanup.h"
#include "senderLink.h"

namespace {

using namespace std::chrono_literals;

class Program : public ::testing::TestWithParam<runner::EndRequest> {
protected:
    // Starts the program, lets it settle, asks it to end and expects exit code 0.
    void runAndEnd()
    {
        runner::ChildProcess program;
        std::string error;
        ASSERT_TRUE(program.start({PROGRAM_PATH}, {{"QT_QPA_PLATFORM", "offscreen"}}, error)) << error;
        std::this_thread::sleep_for(1500ms);
        const runner::EndRequest request = GetParam();
        ASSERT_TRUE(program.requestEnd(&request));
        const runner::ProcessEnd end = program.wait(10s);
        EXPECT_TRUE(end.exited && end.code == 0) << end.describe() << "\n" << program.output();
    }

    const runner::PreviewRegionsCleanup cleanup;
};

std::string requestName(const ::testing::TestParamInfo<runner::EndRequest>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(Program, EndRequestClosesTheWindowAndExitsWithZero)
{
    runAndEnd();
    EXPECT_TRUE(runner::programPortsReleased());
}

// With both listening ports taken, the program shows its error boxes at start; a request to end
// must still end it.
TEST_P(Program, EndRequestEndsItWhileThePortInUseBoxIsOpen)
{
    net::TcpServer tcp([](net::TcpConnection&) {});
    std::string error;
    tcp.activate("0.0.0.0", runner::TcpPort, error);  // may already be taken: as good
    sender::UdpLink udp;
    udp.open("127.0.0.1", runner::UdpPort, runner::UdpPort, error);
    runAndEnd();
}

INSTANTIATE_TEST_SUITE_P(Requests, Program, ::testing::ValuesIn(runner::endRequests()), requestName);
