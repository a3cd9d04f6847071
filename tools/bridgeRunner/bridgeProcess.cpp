#include "bridgeProcess.h"

#include <thread>

#include "platform/net/tcpServer.h"
#include "senderLink.h"

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

// Binds the port on all addresses and lets go of it at once. The TCP listener allows address
// reuse, so connections of an earlier run that linger in TIME_WAIT do not count as taking it.
bool canBindTcp(int port)
{
    net::TcpServer server([](net::TcpConnection&) {});
    std::string error;
    return server.activate("0.0.0.0", port, error);
}

bool canBindUdp(int port)
{
    sender::UdpLink link;
    std::string error;
    return link.open("127.0.0.1", port, port, error) == sender::LinkStatus::Ok;
}

bool acceptsConnections(int port)
{
    sender::TcpLink link;
    std::string error;
    return link.connect("127.0.0.1", port, 1000, error) == sender::LinkStatus::Ok;
}

}  // namespace

bool productionPortsFree(std::string& taken)
{
    if (!canBindTcp(TcpPort))
        taken = "TCP port 20000";
    else if (!canBindUdp(UdpPort))
        taken = "UDP port 20001";
    else if (!canBindUdp(AckPort))
        taken = "UDP port 20002";
    else
        return true;
    return false;
}

bool programPortsReleased()
{
    return canBindTcp(TcpPort) && canBindUdp(UdpPort);
}

BridgeProcess::BridgeProcess(std::string program) : program_(std::move(program)) {}

BridgeProcess::~BridgeProcess() = default;

bool BridgeProcess::start(std::string& error, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& launcher)
{
    std::vector<std::string> argv = launcher;
    argv.push_back(program_);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return process_.start(argv, {{"QT_QPA_PLATFORM", "offscreen"}}, error);
}

bool waitUntilListening(ChildProcess& program, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!program.running())
            return false;
        if (acceptsConnections(TcpPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool BridgeProcess::waitUntilListening(std::chrono::milliseconds timeout)
{
    return runner::waitUntilListening(process_, timeout);
}

ProcessEnd BridgeProcess::stop(std::chrono::milliseconds timeout)
{
    process_.requestEnd();
    return process_.wait(timeout);
}

}  // namespace runner
