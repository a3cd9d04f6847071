#include "namespaceWine.h"

#include <cstdlib>
#include <filesystem>

#include "support/testProcess.h"

namespace netdmxTest {

namespace fs = std::filesystem;

std::string preparedWinePrefix(const std::string& windowsBuildDir)
{
    const char* prefix = std::getenv("WINEPREFIX");
    return prefix != nullptr ? prefix : windowsBuildDir + "/wineprefix";
}

NamespaceWine::NamespaceWine(const TestNetwork& network, std::string ns, std::string sourcePrefix)
    : network_(network), ns_(std::move(ns)), sourcePrefix_(std::move(sourcePrefix))
{
}

NamespaceWine::~NamespaceWine()
{
    if (serverStarted_)
        runner::runTool({"env", "WINEPREFIX=" + prefix_, "wineserver", "-k"});
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool NamespaceWine::start(std::string& error)
{
    if (!fs::exists(fs::path(sourcePrefix_) / "system.reg")) {
        error = "no Wine prefix at " + sourcePrefix_ + " (tools/wineSession.sh makes one)";
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / (runPrefix(testProcess::id()) + "wine-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the Wine prefix";
        return false;
    }
    folder_ = pattern;
    prefix_ = folder_ + "/prefix";
    // Hard links where the prefix lies on the same file system, a copy where it does not.
    runner::ToolRun copy = runner::runTool({"cp", "-al", sourcePrefix_, prefix_});
    if (copy.exitCode != 0) {
        fs::remove_all(prefix_);
        copy = runner::runTool({"cp", "-a", sourcePrefix_, prefix_});
    }
    if (copy.exitCode != 0) {
        error = "cannot copy the Wine prefix: " + copy.output;
        return false;
    }
    // The server of a prefix that has none starts on the first Wine program; started here,
    // persistent, it is the namespace's and stays until the end of the session.
    const runner::ToolRun server = network_.run(ns_, {"env", "WINEPREFIX=" + prefix_, "wineserver", "-p"});
    serverStarted_ = server.exitCode == 0;
    if (!serverStarted_)
        error = "wineserver -p in " + ns_ + ": " + server.output;
    return serverStarted_;
}

std::vector<std::string> NamespaceWine::inSession(const std::vector<std::string>& argv) const
{
    std::vector<std::string> command{"env", "WINEPREFIX=" + prefix_, "WINEDEBUG=-all", "wine"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::vector<std::string> NamespaceWine::command(const std::vector<std::string>& argv) const
{
    return TestNetwork::commandIn(ns_, inSession(argv));
}

std::unique_ptr<runner::ChildProcess> NamespaceWine::startProgram(
    const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
    std::string& error) const
{
    return network_.start(ns_, inSession(argv), environment, error);
}

}  // namespace netdmxTest
