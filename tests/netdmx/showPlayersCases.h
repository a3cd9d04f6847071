// Show players on hosts of their own in the test network, the cases that both programs pass
// (showPlayersCases.cpp): each test executable instantiates them for its own program.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "networkDmxSharedCases.h"
#include "showPlayerHost.h"

namespace netdmxTest {

class ShowPlayersInTheNetwork : public NetworkDmx, public ::testing::WithParamInterface<Program> {
public:
    using Clock = std::chrono::steady_clock;
    // What a look at the preview's regions found: the first level of each universe (-1 while they
    // hold none), and when the look began and ended (under Wine it runs previewReader.exe, which
    // takes a while).
    struct Look {
        Clock::time_point began;
        Clock::time_point ended;
        std::array<int, 2> levels{-1, -1};
    };

    static std::string name(const ::testing::TestParamInfo<Program>& info) { return nameOf(info.param); }

protected:
    ShowPlayersInTheNetwork() : NetworkDmx(GetParam()) {}

    // A show player at `address` of the node side, connected.
    std::unique_ptr<ShowPlayerHost> host(const std::string& address);
    // Another host on the node side's network, 198.18.x.<number>.
    std::string anotherHost(int number);
    Look look() const;
    // Looks until the regions show `levels` (universe 1, 2), at most `timeout`; every look made.
    std::vector<Look> looksUntil(std::array<int, 2> levels, std::chrono::milliseconds timeout) const;
};

}  // namespace netdmxTest
