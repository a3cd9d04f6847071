// The fixture of the network DMX end-to-end tests: a test network, olad on the node side as the
// independent receiver, a capture of what arrives at the node side's link, and the real bridge
// on the bridge side (the Linux program, or the Windows program under Wine), fed frames by the
// Linux frameSender on the bridge side's loopback. Needs root (network namespaces); the Windows
// program also needs the Windows build in WINDOWS_BUILD_DIR and a Wine session: ./test.sh --windows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridgeInNamespace.h"
#include "dmxPackets.h"
#include "olad.h"
#include "packetCapture.h"
#include "testNetwork.h"
#include "toolRun.h"

namespace netdmxTest {

enum class Program { Linux, WindowsUnderWine };

// For the names of test cases: "Linux", "Wine".
std::string nameOf(Program program);
inline void PrintTo(Program program, std::ostream* out) { *out << nameOf(program); }

// A frame's 1024 channel levels and the frameSender arguments that send them.
class Frame {
public:
    // Every channel at `level`.
    static Frame filled(std::uint8_t level);
    // `channels` (1..1024, as frameSender numbers them) at their levels, the others 0.
    static Frame with(std::initializer_list<std::pair<int, std::uint8_t>> channels);
    // Levels that tell apart the first and last channels of each universe, and full from
    // nothing: a universe shifted, cut short or swapped with the other does not show them.
    static Frame distinct() { return with({{1, 255}, {3, 16}, {512, 1}, {513, 7}, {1024, 99}}); }

    // The same levels with those of universe 1 or 2 outside `ranges` (first and last channel of
    // the universe, 1..512) at 0: what a receiver gets from a bridge that claims only those.
    Frame claimedOnly(int universe, std::initializer_list<std::pair<int, int>> ranges) const;

    // The 512 levels of universe 1 or 2.
    std::vector<std::uint8_t> universe(int number) const;
    const std::vector<std::string>& senderArguments() const { return arguments_; }

private:
    std::array<std::uint8_t, 1024> levels_{};
    std::vector<std::string> arguments_;
};

// `texts` in one line, for a failure's message.
std::string listed(const std::set<std::string>& texts);

class NetworkDmx : public ::testing::Test {
protected:
    explicit NetworkDmx(Program program = Program::Linux) : program_(program) {}

    void SetUp() override;     // skips where the program cannot run; makes the network and the capture
    void TearDown() override;  // ends the bridge as a user would: it must exit with code 0

    const LinkEnd& bridgeSide(int link = 0) const { return network_.bridgeSide(link); }
    const LinkEnd& nodeSide(int link = 0) const { return network_.nodeSide(link); }
    // The bridge side's interface of a link as --interface names it: the Linux program's by
    // name, the Windows program's by address.
    std::string bridgeInterface(int link = 0) const;
    // Makes the test network's second link and starts atSecondNode_ on it: a second network
    // between the bridge side and the node side.
    void addSecondNetwork();

    // olad as a receiver of `universes` on `host` (the node side unless given), started.
    void startOlad(Protocol protocol, std::array<std::uint16_t, 2> universes);
    void startOlad(Protocol protocol, std::array<std::uint16_t, 2> universes, const LinkEnd& host);
    // The bridge with `arguments` in the bridge side's namespace, started and taking frames.
    void startBridge(const std::vector<std::string>& arguments);

    // frameSender in the bridge side's namespace, to the bridge over TCP, with `arguments`.
    runner::ToolRun sendFrames(const std::vector<std::string>& arguments) const;
    // Sends `frame` once; fails the test unless the bridge acknowledges it.
    void sendFrame(const Frame& frame) const;

    // Whether olad comes to hold `frame`'s levels in both universes within `timeout`; a failure
    // names what it holds instead.
    ::testing::AssertionResult oladShows(const Frame& frame,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Whether the bridge's preview regions come to hold `frame`'s levels within `timeout`, as the
    // build's previewReader --dump reads them; a failure shows what it read last.
    ::testing::AssertionResult previewShows(const Frame& frame,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Waits, at most `timeout`, for a line of the bridge's output that holds `parts` in this order.
    ::testing::AssertionResult printsLine(const std::vector<std::string>& parts,
                                          std::chrono::milliseconds timeout) const;
    // The bridge's lines that hold `text`.
    std::vector<std::string> linesWith(const std::string& text) const;

    std::string bridgeOutput() const { return bridge_ ? bridge_->output() : std::string(); }

    const Program program_;
    TestNetwork network_;
    PacketCapture atNode_;        // what arrives at the node side's link
    PacketCapture atSecondNode_;  // what arrives at the node side's second link, once made
    std::optional<Olad> olad_;
    std::array<std::uint16_t, 2> oladUniverses_{};
    std::unique_ptr<BridgeInNamespace> bridge_;
};

}  // namespace netdmxTest
