#include "bridgeProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in address(in_addr_t host, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

// Binds the port on all addresses and lets go of it at once. TCP allows address reuse, so
// connections of an earlier run that linger in TIME_WAIT do not count as taking the port.
bool canBind(int type, int port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    if (type == SOCK_STREAM)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = address(INADDR_ANY, port);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                       (type != SOCK_STREAM || listen(fd, 1) == 0);
    close(fd);
    return bound;
}

bool acceptsConnections(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = address(INADDR_LOOPBACK, port);
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        close(fd);
    return connected;
}

}  // namespace

bool productionPortsFree(std::string& taken)
{
    if (!canBind(SOCK_STREAM, TcpPort))
        taken = "TCP port 20000";
    else if (!canBind(SOCK_DGRAM, UdpPort))
        taken = "UDP port 20001";
    else if (!canBind(SOCK_DGRAM, AckPort))
        taken = "UDP port 20002";
    else
        return true;
    return false;
}

bool programPortsReleased()
{
    return canBind(SOCK_STREAM, TcpPort) && canBind(SOCK_DGRAM, UdpPort);
}

std::string ProcessEnd::describe() const
{
    if (timedOut)
        return "still running at the deadline (killed)";
    if (exited)
        return "exited with code " + std::to_string(code);
    return std::string("ended by signal ") + strsignal(signal);
}

BridgeProcess::BridgeProcess(std::string program) : program_(std::move(program)) {}

BridgeProcess::~BridgeProcess()
{
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!outputPath_.empty())
        unlink(outputPath_.c_str());
}

bool BridgeProcess::start(std::string& error, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& launcher)
{
    char path[] = "/tmp/bridgeOutputXXXXXX";
    const int outputFd = mkstemp(path);
    if (outputFd < 0) {
        error = std::string("mkstemp: ") + std::strerror(errno);
        return false;
    }
    outputPath_ = path;

    std::vector<std::string> args = launcher;
    args.push_back(program_);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0)
            environment.emplace_back(*entry);
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    if (rc != 0) {
        pid_ = -1;
        error = "cannot start " + args.front() + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

bool BridgeProcess::waitUntilListening(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!running())
            return false;
        if (acceptsConnections(TcpPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool BridgeProcess::running()
{
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return true;
    status_ = status;
    return false;
}

ProcessEnd BridgeProcess::stop(std::chrono::milliseconds timeout)
{
    ProcessEnd end;
    if (pid_ <= 0)
        return end;
    if (running())
        kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + timeout;
    while (running() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status_) {
        end.timedOut = true;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    } else if (WIFEXITED(*status_)) {
        end.exited = true;
        end.code = WEXITSTATUS(*status_);
    } else if (WIFSIGNALED(*status_)) {
        end.signal = WTERMSIG(*status_);
    }
    pid_ = -1;
    return end;
}

std::string BridgeProcess::output() const
{
    std::ifstream file(outputPath_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace runner
