// The program run in the bridge side's network namespace of a test network
// (tests/netdmx/support), as the network benchmarks start it and feed it. Linux only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridgeFeed.h"
#include "inNamespace.h"
#include "programRun.h"
#include "resultTable.h"
#include "testNetwork.h"

// Makes `network` for `benchmark`. Where this machine cannot (not root), the table says that the
// benchmark was skipped and why. Failed: with the reason in `error`.
enum class TestNetworkMade { Made, Skipped, Failed };
inline TestNetworkMade makeTestNetwork(netdmxTest::TestNetwork& network, const std::string& benchmark,
                                       ResultTable& table, std::string& error)
{
    if (!netdmxTest::TestNetwork::unavailableReason().empty()) {
        table.skipped(benchmark, "its network namespaces need root: run bridgeBench as root");
        return TestNetworkMade::Skipped;
    }
    return network.create(error) ? TestNetworkMade::Made : TestNetworkMade::Failed;
}

// The program's runs in the bridge side's namespace.
class BridgeSide {
public:
    explicit BridgeSide(const netdmxTest::TestNetwork& network) : network_(network) {}

    // Starts `program` there with the network outputs of `outputs` (from the bridge side's
    // address), in front of it umockdev's wrapper when it emulates a USB interface.
    bool start(RunningProgram& program, const std::vector<std::string>& outputs, bool emulatedUsb,
               std::string& error) const
    {
        const std::string& ns = network_.bridgeSide().ns;
        const std::vector<std::string> launcher =
            netdmxTest::TestNetwork::commandIn(ns, emulatedUsb ? emulatedUsbLauncher() : std::vector<std::string>{});
        std::vector<std::string> arguments;
        if (emulatedUsb)
            arguments.push_back("--emulated-usb");
        if (!outputs.empty()) {
            arguments.insert(arguments.end(), outputs.begin(), outputs.end());
            arguments.push_back("--interface");
            arguments.push_back(network_.bridgeSide().address);
        }
        // The program listens in the namespace: startProgram looks for it there.
        bool started = false;
        return netdmxTest::inNamespace(ns, [&] { started = startProgram(program, error, arguments, launcher); },
                                       error) &&
               started;
    }

    // Where the feeds make their sockets: in the namespace, where the program listens.
    SocketPlace place() const
    {
        return [ns = network_.bridgeSide().ns](const std::function<void()>& make, std::string& error) {
            return netdmxTest::inNamespace(ns, make, error);
        };
    }

private:
    const netdmxTest::TestNetwork& network_;
};
