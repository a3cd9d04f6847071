#include "soak.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/loopbackPeer.h"

namespace soak {

long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

namespace {

// The accept queue of the socket listening on `port`: in /proc/net/tcp, a listening socket
// (state 0A) shows the connections waiting to be accepted as its receive queue.
int acceptQueue(int port)
{
    std::ifstream table("/proc/net/tcp");
    if (!table)
        return -1;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues;
        row >> slot >> local >> remote >> state >> queues;
        const auto colon = local.find(':');
        const auto queuesColon = queues.find(':');
        if (state == "0A" && colon != std::string::npos && queuesColon != std::string::npos
            && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            return std::stoi(queues.substr(queuesColon + 1), nullptr, 16);
    }
    return -1;
}

}  // namespace

PortState settledPortState(int port, int settleMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs);
    PortState state;
    for (;;) {
        const loopback::PortConnections connections = loopback::connectionsOnPort(port);
        state = {connections.established, connections.halfClosed, acceptQueue(port)};
        if ((state.halfClosed == 0 && state.acceptQueue == 0) || std::chrono::steady_clock::now() >= until)
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void printPortState(int port, const PortState& state)
{
    std::printf("  TCP %d once the peers had gone: established %d, half-closed %d, accept queue %d\n", port,
                state.established, state.halfClosed, state.acceptQueue);
}

}  // namespace soak
