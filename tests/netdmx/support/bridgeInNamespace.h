// The bridge under test run in a test namespace: the Linux program, or the Windows program under
// a Wine session of that namespace. Its ports are the namespace's own, but its single-copy lock
// and, on Linux, its preview regions are the machine's: each holds the program-run turn
// (programTurn.h) from start() for as long as it lives.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "childProcess.h"
#include "regionWatch.h"
#include "testNetwork.h"
#include "toolRun.h"

namespace netdmxTest {

class BridgeInNamespace {
public:
    virtual ~BridgeInNamespace() = default;  // kills the program if it still runs

    // Starts the program with `arguments`; false with the reason when it cannot start.
    virtual bool start(const std::vector<std::string>& arguments, std::string& error) = 0;
    virtual bool running() = 0;
    // What it printed so far, standard error included.
    virtual std::string output() const = 0;
    // Asks it to end as a user would (SIGTERM; under Wine, closing its window) and waits.
    virtual runner::ProcessEnd stop(std::chrono::milliseconds timeout) = 0;
    // Waits until the program takes frames on TCP port 20000 of its namespace, for as long as a
    // start may take (longer under Wine); false with the reason when it does not, or has ended.
    virtual bool waitUntilListening(std::string& error) = 0;
    // The levels that the preview's regions hold now, universe 1 then 2; false with the reason
    // while they hold none. The Linux program's regions are the machine's and are read from
    // here; the Windows program's by previewReader.exe in its Wine session, which takes longer.
    virtual bool previewLevels(std::array<runner::UniverseLevels, 2>& levels, std::string& error) = 0;
};

// The Linux build's `program` (with Qt's offscreen platform) in namespace `ns`.
std::unique_ptr<BridgeInNamespace> linuxBridgeIn(const std::string& ns, std::string program);

// The Windows build's lumeto-bridge.exe beside the stand-in ftd2xx.dll (runner::WineBridge, one
// interface attached), under a Wine session of its own in namespace `ns` on a copy of the prefix
// `sourcePrefix` (NamespaceWine).
std::unique_ptr<BridgeInNamespace> windowsBridgeIn(const TestNetwork& network, const std::string& ns,
                                                   std::string windowsBuildDir, std::string sourcePrefix);

}  // namespace netdmxTest
