// A Wine session of its own in a test namespace, for running the Windows build's programs there.
// Wine's server (wineserver), not the program, makes the sockets of Wine programs, so the
// sockets live in the namespace of the wineserver: the session needs a wineserver started
// inside the namespace, and one that serves nothing else. A wineserver serves one prefix, so the
// session runs on a copy of a prepared prefix (tools/wineSession.sh makes
// build-windows/wineprefix): a tree of hard links, made at once and taking no room; Wine saves
// its registry by writing new files, so the original stays as it was. By hand the same is:
//   cp -al build-windows/wineprefix /tmp/p
//   ip netns exec NS env WINEPREFIX=/tmp/p wineserver -p
//   ip netns exec NS env WINEPREFIX=/tmp/p WINEDEBUG=-all wine program.exe …
//   WINEPREFIX=/tmp/p wineserver -k      (from anywhere: the server listens on a socket file)
// The display is the caller's (DISPLAY, such as the Xvfb of tools/wineSession.sh): X's socket
// /tmp/.X11-unix/X<n> is a file, reachable from every network namespace. Programs with no
// window need none.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "childProcess.h"
#include "testNetwork.h"

namespace netdmxTest {

// The prepared prefix for sessions of the Windows build in `windowsBuildDir`: WINEPREFIX when set,
// otherwise the one tools/wineSession.sh makes there.
std::string preparedWinePrefix(const std::string& windowsBuildDir);

class NamespaceWine {
public:
    // A session in namespace `ns` on a copy of the prefix `sourcePrefix`. Makes nothing until start().
    NamespaceWine(const TestNetwork& network, std::string ns, std::string sourcePrefix);
    ~NamespaceWine();  // ends the wineserver and with it the session's programs; removes the copy
    NamespaceWine(const NamespaceWine&) = delete;
    NamespaceWine& operator=(const NamespaceWine&) = delete;

    // Copies the prefix and starts the session's wineserver in the namespace.
    bool start(std::string& error);

    // Starts `wine argv…` in the session, with `environment` set on top (Wine hands it to the
    // Windows program); nullptr with the reason when it cannot start.
    std::unique_ptr<runner::ChildProcess> startProgram(
        const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
        std::string& error) const;

    // The command that runs `wine argv…` in the session, from anywhere (for runner::WineBridge).
    std::vector<std::string> command(const std::vector<std::string>& argv) const;

private:
    std::vector<std::string> inSession(const std::vector<std::string>& argv) const;

    const TestNetwork& network_;
    std::string ns_;
    std::string sourcePrefix_;
    std::string folder_;  // holds the prefix
    std::string prefix_;
    bool serverStarted_ = false;
};

}  // namespace netdmxTest
