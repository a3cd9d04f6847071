#include "soak.h"

#include <chrono>
#include <cstdio>
#include <fstream>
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

PortState settledPortState(int port, int settleMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs);
    PortState state;
    for (;;) {
        const loopback::PortConnections connections = loopback::connectionsOnPort(port);
        state = {connections.established, connections.halfClosed, connections.acceptQueue};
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
