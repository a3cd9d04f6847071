// The program run in the bridge side's network namespace of a test network
// (tests/netdmx/support), as the network benchmarks start it and feed it. Linux only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridgeFeed.h"
#include "inNamespace.h"
#include "programRun.h"
#include "testNetwork.h"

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
