// The program as its own process: it starts without a display and a termination signal ends it
// through the same shutdown as its close button.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "previewRegionsCleanup.h"

namespace {

pid_t startProgram()
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(PROGRAM_PATH, PROGRAM_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Exit status once the process has ended, or -1 when it is still running after `limit`.
int waitForExit(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

class Program : public ::testing::TestWithParam<int> {};

TEST_P(Program, SignalClosesTheWindowAndExitsWithZero)
{
    const runner::PreviewRegionsCleanup cleanup;
    const pid_t pid = startProgram();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, GetParam()), 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
}

// With both listening ports taken, the program shows its error boxes at start; a signal must
// still end it.
TEST_P(Program, SignalEndsItWhileThePortInUseBoxIsOpen)
{
    const runner::PreviewRegionsCleanup cleanup;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    any.sin_port = htons(20000);
    bind(tcp, reinterpret_cast<sockaddr*>(&any), sizeof any);  // may already be taken: as good
    listen(tcp, 1);
    any.sin_port = htons(20001);
    bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any);
    const pid_t pid = startProgram();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, GetParam()), 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
    close(tcp);
    close(udp);
}

INSTANTIATE_TEST_SUITE_P(Signals, Program, ::testing::Values(SIGTERM, SIGINT));
