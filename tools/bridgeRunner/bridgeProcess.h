// The bridge program run as a process of its own, as the end-to-end tests and the benchmarks
// need it: offscreen window on Linux, its output kept in a file, asked to end as a user would
// (SIGTERM on Linux, taskkill on Windows).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "childProcess.h"

namespace runner {

// The program's fixed ports: TCP frames, UDP frames, UDP acknowledgements.
constexpr int TcpPort = 20000;
constexpr int UdpPort = 20001;
constexpr int AckPort = 20002;

// True when another process holds none of the three ports, so the program and a sender can
// run; otherwise false with the taken port in `taken`.
bool productionPortsFree(std::string& taken);

// True when nothing listens on TCP port 20000 and UDP port 20001 is free (the program has let
// go of its ports).
bool programPortsReleased();

// Waits until `program` (still running) accepts TCP connections on port 20000.
bool waitUntilListening(ChildProcess& program, std::chrono::milliseconds timeout);

class BridgeProcess {
public:
    explicit BridgeProcess(std::string program);
    ~BridgeProcess();  // kills the program if it still runs
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // Starts the program with `arguments`, QT_QPA_PLATFORM=offscreen and its stdout and stderr
    // going to a file of its own. `launcher` runs in front of the program when given (e.g.
    // umockdev-wrapper).
    bool start(std::string& error, const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& launcher = {});

    // Waits until the program accepts TCP connections on port 20000.
    bool waitUntilListening(std::chrono::milliseconds timeout);

    // Asks the program to end (SIGTERM, or taskkill) and waits for the end.
    ProcessEnd stop(std::chrono::milliseconds timeout);

    // Ends the program at once, as a crash would.
    void kill() { process_.kill(); }

    int pid() const { return process_.id(); }
    bool running() { return process_.running(); }
    std::string output() const { return process_.output(); }  // what the program printed so far

private:
    std::string program_;
    ChildProcess process_;
};

}  // namespace runner
