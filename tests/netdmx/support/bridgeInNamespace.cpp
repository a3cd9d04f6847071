#include "bridgeInNamespace.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "bridgeProcess.h"
#include "inNamespace.h"
#include "namespaceWine.h"
#include "output/dumpedLevels.h"
#include "previewRegionsCleanup.h"
#include "wineBridge.h"

namespace netdmxTest {

namespace {

using namespace std::chrono_literals;

// Runs `wait` (the runner's wait for the program's TCP port) in namespace `ns`, where the program
// listens.
bool listensIn(const std::string& ns, const std::function<bool()>& wait, std::string& error)
{
    bool listening = false;
    if (!inNamespace(ns, [&] { listening = wait(); }, error))
        return false;
    if (!listening)
        error = "the bridge takes no frames on TCP port 20000";
    return listening;
}

class LinuxBridge : public BridgeInNamespace {
public:
    LinuxBridge(std::string ns, std::string program) : ns_(std::move(ns)), process_(std::move(program))
    {
    }

    bool start(const std::vector<std::string>& arguments, std::string& error) override
    {
        if (!cleanup_)
            cleanup_.emplace();
        return process_.start(error, arguments, TestNetwork::commandIn(ns_, {}));
    }
    bool running() override { return process_.running(); }
    std::string output() const override { return process_.output(); }
    runner::ProcessEnd stop(std::chrono::milliseconds timeout) override { return process_.stop(timeout); }
    bool waitUntilListening(std::string& error) override
    {
        return listensIn(ns_, [&] { return process_.waitUntilListening(20s); }, error);
    }
    bool previewLevels(std::array<runner::UniverseLevels, 2>& levels, std::string& error) override
    {
        if (!regions_) {
            regions_ = std::make_unique<runner::RegionWatch>();
            if (!regions_->open(error)) {
                regions_.reset();
                return false;
            }
        }
        for (int universe = 1; universe <= 2; ++universe)
            if (!regions_->levels(universe, levels[static_cast<std::size_t>(universe - 1)])) {
                error = "region " + std::to_string(universe) + " holds no levels yet";
                return false;
            }
        return true;
    }

private:
    std::string ns_;
    std::optional<runner::PreviewRegionsCleanup> cleanup_;  // the turn: made first, gone last
    runner::BridgeProcess process_;
    std::unique_ptr<runner::RegionWatch> regions_;  // opened at the first look
};

class WindowsBridge : public BridgeInNamespace {
public:
    WindowsBridge(const TestNetwork& network, const std::string& ns, std::string windowsBuildDir,
                  std::string sourcePrefix)
        : ns_(ns), wine_(network, ns, std::move(sourcePrefix)), windowsBuildDir_(std::move(windowsBuildDir))
    {
    }

    bool start(const std::vector<std::string>& arguments, std::string& error) override
    {
        if (!program_) {
            if (!wine_.start(error))
                return false;
            program_.emplace(windowsBuildDir_, true, wine_.command({}));
        }
        return program_->start(error, arguments);
    }
    bool running() override { return program_ && program_->running(); }
    std::string output() const override { return program_ ? program_->output() : std::string(); }
    runner::ProcessEnd stop(std::chrono::milliseconds timeout) override
    {
        return program_ ? program_->close(timeout) : runner::ProcessEnd{};
    }
    bool waitUntilListening(std::string& error) override
    {
        return program_ && listensIn(ns_, [&] { return program_->waitUntilListening(60s); }, error);
    }
    bool previewLevels(std::array<runner::UniverseLevels, 2>& levels, std::string& error) override
    {
        if (!program_) {
            error = "the program has not started";
            return false;
        }
        const runner::ToolRun dump = program_->previewReader({"--dump"});
        for (int universe = 1; universe <= 2; ++universe) {
            const std::vector<int> dumped = dumpedLevels(dump.output, universe);
            if (dump.exitCode != 0 || dumped.size() != levels[0].size()) {
                error = "previewReader.exe --dump printed: " + dump.output;
                return false;
            }
            std::copy(dumped.begin(), dumped.end(), levels[static_cast<std::size_t>(universe - 1)].begin());
        }
        return true;
    }

private:
    std::string ns_;
    NamespaceWine wine_;  // outlives the program it runs
    std::string windowsBuildDir_;
    std::optional<runner::WineBridge> program_;  // holds the turn
};

}  // namespace

std::unique_ptr<BridgeInNamespace> linuxBridgeIn(const std::string& ns, std::string program)
{
    return std::make_unique<LinuxBridge>(ns, std::move(program));
}

std::unique_ptr<BridgeInNamespace> windowsBridgeIn(const TestNetwork& network, const std::string& ns,
                                                   std::string windowsBuildDir, std::string sourcePrefix)
{
    return std::make_unique<WindowsBridge>(network, ns, std::move(windowsBuildDir), std::move(sourcePrefix));
}

}  // namespace netdmxTest
