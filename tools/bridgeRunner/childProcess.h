// A program run as a child process, its standard output and error kept in a file of its own (or
// in two, when the caller needs to tell them apart).
// Where the systems differ: a polite end request is SIGTERM or SIGINT on Linux and `taskkill`
// without /F on Windows (WM_CLOSE to the program's windows); a forced end is SIGKILL or
// TerminateProcess; only Linux has signals that end a process without an exit code.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace runner {

struct ProcessEnd {
    bool exited = false;    // ended by itself with `code`
    int code = -1;
    int signal = 0;         // ended by this signal (Linux)
    bool timedOut = false;  // still running at the deadline, then killed
    std::string describe() const;
};

// Ways to ask a program to end by itself, as a user or the system would on this platform.
struct EndRequest {
    std::string name;  // "SIGTERM", "SIGINT", "taskkill"
    int code;          // the backend's own value
};
std::vector<EndRequest> endRequests();

// Where the program's standard error goes: with its standard output, or into a file of its own.
enum class ErrorStream { WithOutput, Apart };

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // kills the program if it still runs, removes the output file
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up on PATH when it has no folder) with argv, this process's
    // environment with `environment` set on top, standard input empty.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& environment,
               std::string& error, ErrorStream errorStream = ErrorStream::WithOutput);

    bool running();
    // Asks the program to end (the first of endRequests() when none is given).
    bool requestEnd(const EndRequest* how = nullptr);
    // Ends the program at once, as a crash would (SIGKILL, TerminateProcess), and collects the end.
    void kill();
    // Waits for the end; a program still running at the deadline is killed and reported so.
    ProcessEnd wait(std::chrono::milliseconds timeout);
    int id() const;  // the process id, or -1 before start and after the end was collected
    // What the program printed so far, as text (lines end in '\n'): its standard output, with
    // its standard error unless that is apart.
    std::string output() const;
    std::string errors() const;  // its standard error so far, when apart; else empty

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace runner
