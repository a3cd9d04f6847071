#include "networkDmxFixture.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "bridgeProcess.h"
#include "namespaceWine.h"
#include "wineBridge.h"

namespace netdmxTest {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string levelsText(const std::vector<std::uint8_t>& levels)
{
    std::string text;
    for (std::size_t i = 0; i < levels.size() && i < 16; ++i)
        text += std::to_string(levels[i]) + " ";
    return text + (levels.size() > 16 ? "… (" + std::to_string(levels.size()) + " levels)" : "");
}

// Where `held` first differs from `wanted`, for a failure's message.
std::string firstDifference(const std::vector<std::uint8_t>& held, const std::vector<std::uint8_t>& wanted)
{
    const auto [h, w] = std::mismatch(held.begin(), held.end(), wanted.begin(), wanted.end());
    if (h == held.end())
        return "";
    return "; its channel " + std::to_string(h - held.begin() + 1) + " holds " + std::to_string(*h) +
           (w == wanted.end() ? std::string(", beyond the frame") : " instead of " + std::to_string(*w));
}

}  // namespace

std::string nameOf(Program program) { return program == Program::Linux ? "Linux" : "Wine"; }

Frame Frame::filled(std::uint8_t level)
{
    Frame frame;
    frame.levels_.fill(level);
    frame.arguments_ = {"--all", std::to_string(level)};
    return frame;
}

Frame Frame::with(std::initializer_list<std::pair<int, std::uint8_t>> channels)
{
    Frame frame;
    std::string list;
    for (const auto& [channel, level] : channels) {
        frame.levels_.at(static_cast<std::size_t>(channel - 1)) = level;
        if (!list.empty())
            list += ',';
        list += std::to_string(channel) + '=' + std::to_string(level);
    }
    frame.arguments_ = {"--set", list};
    return frame;
}

Frame Frame::claimedOnly(int universe, std::initializer_list<std::pair<int, int>> ranges) const
{
    Frame claimed = *this;
    const std::size_t first = universe == 1 ? 0 : 512;
    for (std::size_t channel = 1; channel <= 512; ++channel) {
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
            return int(channel) >= range.first && int(channel) <= range.second;
        });
        if (!inside)
            claimed.levels_[first + channel - 1] = 0;
    }
    return claimed;
}

std::vector<std::uint8_t> Frame::universe(int number) const
{
    const auto begin = levels_.begin() + (number == 1 ? 0 : 512);
    return {begin, begin + 512};
}

std::string listed(const std::set<std::string>& texts)
{
    std::string list;
    for (const std::string& text : texts)
        list += (list.empty() ? "" : "; ") + text;
    return list;
}

void NetworkDmx::SetUp()
{
    if (const std::string reason = TestNetwork::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    if (program_ == Program::WindowsUnderWine && runner::windowsBuildDir().empty())
        GTEST_SKIP() << "needs the Windows build in WINDOWS_BUILD_DIR and a Wine session: run ./test.sh --windows";
    // A copy of the program run by hand here holds the single-copy lock that the bridge under
    // test needs too; in this process's own network it holds the program's ports.
    std::string taken;
    if (!runner::productionPortsFree(taken))
        GTEST_SKIP() << taken << " is in use: another copy of the program runs on this machine";
    std::string error;
    ASSERT_TRUE(network_.create(error)) << error;
    ASSERT_TRUE(atNode_.start(nodeSide().ns, nodeSide().interface, error)) << error;
}

void NetworkDmx::TearDown()
{
    if (bridge_ && bridge_->running()) {
        const runner::ProcessEnd end = bridge_->stop(30s);
        EXPECT_TRUE(end.exited && end.code == 0) << "the bridge " << end.describe() << "; it printed:\n"
                                                 << bridge_->output();
    }
}

std::string NetworkDmx::bridgeInterface(int link) const
{
    return program_ == Program::Linux ? bridgeSide(link).interface : bridgeSide(link).address;
}

void NetworkDmx::addSecondNetwork()
{
    std::string error;
    ASSERT_TRUE(network_.addSecondLink(error)) << error;
    ASSERT_TRUE(atSecondNode_.start(nodeSide(1).ns, nodeSide(1).interface, error)) << error;
}

void NetworkDmx::startOlad(Protocol protocol, std::array<std::uint16_t, 2> universes)
{
    startOlad(protocol, universes, nodeSide());
}

void NetworkDmx::startOlad(Protocol protocol, std::array<std::uint16_t, 2> universes, const LinkEnd& host)
{
    oladUniverses_ = universes;
    olad_.emplace(network_, host, OladSettings{protocol, Role::Receiver, universes});
    std::string error;
    ASSERT_TRUE(olad_->start(error)) << error;
}

void NetworkDmx::startBridge(const std::vector<std::string>& arguments)
{
    if (program_ == Program::Linux) {
        bridge_ = linuxBridgeIn(bridgeSide().ns, BRIDGE_PROGRAM);
    } else {
        bridge_ = windowsBridgeIn(network_, bridgeSide().ns, runner::windowsBuildDir(),
                                  preparedWinePrefix(runner::windowsBuildDir()));
    }
    std::string error;
    ASSERT_TRUE(bridge_->start(arguments, error)) << error;
    ASSERT_TRUE(bridge_->waitUntilListening(error)) << error << "; it printed:\n" << bridge_->output();
}

runner::ToolRun NetworkDmx::sendFrames(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv{FRAME_SENDER, "--timeout", "5000"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return network_.run(bridgeSide().ns, argv);
}

void NetworkDmx::sendFrame(const Frame& frame) const
{
    const runner::ToolRun sent = sendFrames(frame.senderArguments());
    ASSERT_EQ(sent.exitCode, 0) << sent.output << "the bridge printed:\n" << bridgeOutput();
}

::testing::AssertionResult NetworkDmx::previewShows(const Frame& frame, std::chrono::milliseconds timeout) const
{
    if (!bridge_)
        return ::testing::AssertionFailure() << "no bridge";
    const auto shows = [&](const std::array<runner::UniverseLevels, 2>& levels) {
        for (int universe = 1; universe <= 2; ++universe) {
            const std::vector<std::uint8_t> wanted = frame.universe(universe);
            const runner::UniverseLevels& held = levels[static_cast<std::size_t>(universe - 1)];
            if (!std::equal(wanted.begin(), wanted.end(), held.begin(), held.end()))
                return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::array<runner::UniverseLevels, 2> levels{};
        std::string error;
        const bool read = bridge_->previewLevels(levels, error);
        if (read && shows(levels))
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!read)
                return ::testing::AssertionFailure() << "the preview's regions: " << error;
            return ::testing::AssertionFailure() << "the preview's regions began at last with " << int(levels[0][0])
                                                 << ", " << int(levels[0][1]) << ", " << int(levels[0][2])
                                                 << " and " << int(levels[1][0]) << ", " << int(levels[1][1]) << ", "
                                                 << int(levels[1][2]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

::testing::AssertionResult NetworkDmx::oladShows(const Frame& frame, std::chrono::milliseconds timeout) const
{
    if (!olad_)
        return ::testing::AssertionFailure() << "no olad";
    for (int u = 1; u <= 2; ++u) {
        const std::uint16_t universe = oladUniverses_[static_cast<std::size_t>(u - 1)];
        if (olad_->waitForLevels(universe, frame.universe(u), timeout))
            continue;
        std::string error;
        const auto held = olad_->levels(universe, &error);
        return ::testing::AssertionFailure()
               << "olad's universe " << universe << " holds " << (held ? levelsText(*held) : error) << " instead of "
               << levelsText(frame.universe(u)) << (held ? firstDifference(*held, frame.universe(u)) : "")
               << "\nthe bridge printed:\n" << bridgeOutput();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NetworkDmx::printsLine(const std::vector<std::string>& parts,
                                                  std::chrono::milliseconds timeout) const
{
    const auto holds = [&](const std::string& line) {
        std::size_t at = 0;
        for (const std::string& part : parts) {
            at = line.find(part, at);
            if (at == std::string::npos)
                return false;
            at += part.size();
        }
        return true;
    };
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream lines(bridgeOutput());
        for (std::string line; std::getline(lines, line);)
            if (holds(line))
                return ::testing::AssertionSuccess();
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(20ms);
    }
    std::string wanted;
    for (const std::string& part : parts)
        wanted += "\"" + part + "\" ";
    return ::testing::AssertionFailure() << "no line with " << wanted << "; the bridge printed:\n" << bridgeOutput();
}

std::vector<std::string> NetworkDmx::linesWith(const std::string& text) const
{
    std::vector<std::string> found;
    std::istringstream lines(bridgeOutput());
    for (std::string line; std::getline(lines, line);)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

}  // namespace netdmxTest
