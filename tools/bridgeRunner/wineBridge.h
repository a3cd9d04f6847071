// The Windows build's bridge run under Wine and driven from Linux: lumeto-bridge.exe from the
// folder where the Windows build puts it beside the stand-in ftd2xx.dll (tests/d2xx/program),
// with one emulated interface whose writes go to a log this side reads. Peers on Linux reach it
// on loopback; its regions live in Wine's own namespace, so previewReader.exe reads them. Needs
// a Wine session (WINEPREFIX, a display, a running wineserver) such as tools/wineSession.sh makes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "childProcess.h"
#include "programTurn.h"
#include "toolRun.h"

namespace runner {

// The folder of the Windows build from the environment variable WINDOWS_BUILD_DIR; empty when
// it is not set.
std::string windowsBuildDir();

class WineBridge {
public:
    // Waits for the program-run turn (programTurn.h) and keeps it while this lives. Without
    // `withInterface` the stand-in lists no device, as a PC with FTDI's driver and nothing plugged.
    // `wine` is the command that runs a Windows program in the Wine session: `wine` for the
    // caller's own, or that of a session elsewhere (such as one in a network namespace).
    explicit WineBridge(std::string windowsBuildDir, bool withInterface = true,
                        std::vector<std::string> wine = {"wine"});
    ~WineBridge();  // kills the program if it still runs, removes the write log
    WineBridge(const WineBridge&) = delete;
    WineBridge& operator=(const WineBridge&) = delete;

    bool start(std::string& error, const std::vector<std::string>& arguments = {});
    // Waits until the program accepts TCP connections on port 20000.
    bool waitUntilListening(std::chrono::milliseconds timeout);
    // Closes the program's window as its close button does (taskkill without /F) and waits.
    ProcessEnd close(std::chrono::milliseconds timeout);
    bool running() { return process_.running(); }
    int pid() const { return process_.id(); }  // the Linux process that is the Windows program
    std::string output() const { return process_.output(); }

    // Every successful write to the interface so far, oldest first (a write still being
    // appended is left out).
    std::vector<std::vector<std::uint8_t>> usbWrites() const;
    // Runs previewReader.exe under Wine with `arguments`.
    ToolRun previewReader(const std::vector<std::string>& arguments) const;

    static constexpr const char* InterfaceSerial = "FTWINE01";

private:
    std::vector<std::string> inSession(const std::string& program, const std::vector<std::string>& arguments) const;

    ProgramTurn turn_;
    std::string folder_;
    std::string writeLog_;
    bool withInterface_;
    std::vector<std::string> wine_;
    ChildProcess process_;
};

}  // namespace runner
