#include "childProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace runner {

std::string ProcessEnd::describe() const
{
    if (timedOut)
        return "still running at the deadline (killed)";
    if (exited)
        return "exited with code " + std::to_string(code);
    return std::string("ended by signal ") + strsignal(signal);
}

std::vector<EndRequest> endRequests() { return {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}}; }

namespace {

// A new file of the caller's for what a program prints; -1 (with the reason) when none can be made.
int printFile(std::string& path, std::string& error)
{
    char name[] = "/tmp/childOutputXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        error = std::string("mkstemp: ") + std::strerror(errno);
    else
        path = name;
    return fd;
}

std::string textOf(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    std::string outputPath;
    std::string errorsPath;     // empty: standard error goes with the output
    std::optional<int> status;  // the wait status, once the program has ended
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess()
{
    if (running()) {
        ::kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, nullptr, 0);
    }
    for (const std::string& path : {impl_->outputPath, impl_->errorsPath})
        if (!path.empty())
            unlink(path.c_str());
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::string& error, ErrorStream errorStream)
{
    const int outputFd = printFile(impl_->outputPath, error);
    if (outputFd < 0)
        return false;
    int errorsFd = outputFd;
    if (errorStream == ErrorStream::Apart && (errorsFd = printFile(impl_->errorsPath, error)) < 0) {
        close(outputFd);
        return false;
    }
    impl_->status.reset();

    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawnp(&impl_->pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    if (errorsFd != outputFd)
        close(errorsFd);
    if (rc != 0) {
        impl_->pid = -1;
        error = "cannot start " + args.front() + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

bool ChildProcess::running()
{
    if (impl_->pid <= 0 || impl_->status)
        return false;
    int status = 0;
    if (waitpid(impl_->pid, &status, WNOHANG) != impl_->pid)
        return true;
    impl_->status = status;
    return false;
}

bool ChildProcess::requestEnd(const EndRequest* how)
{
    const int signal = how != nullptr ? how->code : SIGTERM;
    return running() && ::kill(impl_->pid, signal) == 0;
}

void ChildProcess::kill()
{
    if (running())
        ::kill(impl_->pid, SIGKILL);
    wait(std::chrono::seconds(10));
}

ProcessEnd ChildProcess::wait(std::chrono::milliseconds timeout)
{
    ProcessEnd end;
    if (impl_->pid <= 0)
        return end;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!impl_->status) {
        end.timedOut = true;
        ::kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, nullptr, 0);
    } else if (WIFEXITED(*impl_->status)) {
        end.exited = true;
        end.code = WEXITSTATUS(*impl_->status);
    } else if (WIFSIGNALED(*impl_->status)) {
        end.signal = WTERMSIG(*impl_->status);
    }
    impl_->pid = -1;
    return end;
}

int ChildProcess::id() const { return impl_->pid; }

std::string ChildProcess::output() const { return textOf(impl_->outputPath); }

std::string ChildProcess::errors() const
{
    return impl_->errorsPath.empty() ? std::string() : textOf(impl_->errorsPath);
}

}  // namespace runner
