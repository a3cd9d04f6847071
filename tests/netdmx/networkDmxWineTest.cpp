// The Windows program's network DMX outputs end to end against olad: lumeto-bridge.exe under a
// Wine session of the bridge side's namespace, fed by the Linux frameSender there. The cases
// both programs pass (networkDmxSharedCases.cpp), with the interface named by its address, and
// the interface named by the name Wine gives the veth.
// Needs the Windows build named in WINDOWS_BUILD_DIR and a Wine session: ./test.sh --windows.
#include <gtest/gtest.h>

#include "networkDmxSharedCases.h"
#include "showPlayersCases.h"

using namespace std::chrono_literals;

namespace netdmxTest {

INSTANTIATE_TEST_SUITE_P(Wine, SacnLevels, ::testing::ValuesIn(sacnCases(Program::WindowsUnderWine)),
                         SacnLevels::name);
INSTANTIATE_TEST_SUITE_P(Wine, SacnTtl, ::testing::ValuesIn(sacnTtlCases(Program::WindowsUnderWine)), SacnTtl::name);
INSTANTIATE_TEST_SUITE_P(Wine, SacnSync, ::testing::ValuesIn(sacnSyncCases(Program::WindowsUnderWine)),
                         SacnSync::name);
INSTANTIATE_TEST_SUITE_P(Wine, NetworkDmxOf, ::testing::Values(Program::WindowsUnderWine), NetworkDmxOf::name);
INSTANTIATE_TEST_SUITE_P(Wine, ShowPlayersInTheNetwork, ::testing::Values(Program::WindowsUnderWine),
                         ShowPlayersInTheNetwork::name);

class WineNetworkDmx : public NetworkDmx {
protected:
    WineNetworkDmx() : NetworkDmx(Program::WindowsUnderWine) {}
};

// Wine gives the veth its Linux name (GetAdaptersAddresses' FriendlyName), as the program's
// lines in the cases above show; the program finds the interface by that name too.
TEST_F(WineNetworkDmx, FindsTheVethByTheNameWineGivesIt)
{
    ASSERT_NO_FATAL_FAILURE(startOlad(Protocol::Sacn, {1, 2}));
    ASSERT_NO_FATAL_FAILURE(startBridge({"--sacn", "--interface", bridgeSide().interface}));
    EXPECT_TRUE(printsLine({"sACN: universes 1 and 2, multicast on " + bridgeSide().interface + " (" +
                            bridgeSide().address + "), priority 100"},
                           5s));
    ASSERT_NO_FATAL_FAILURE(sendFrame(Frame::distinct()));
    EXPECT_TRUE(oladShows(Frame::distinct()));
}

}  // namespace netdmxTest
