// The network output on loopback with a peer at another address of it, 127.0.0.2. Linux only:
// Wine binds a socket to the interface of the address asked for, so that what it sends comes
// from the interface's own address, 127.0.0.1, the bridge's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "networkOutputOnLoopback.h"

namespace {

using namespace loopbackOutput;

TEST(NetworkOutput, TellsAnotherArtNetControllerOnItsPortAddress)
{
    Said said;
    Outputs output(onLoopback({}, netdmx::ArtnetSettings{}), said);
    ASSERT_EQ(said.waitFor([](const std::string& line) { return line.starts_with("Art-Net: Port-Addresses"); }), 1u);
    const Channels channels = channelsOf(8);
    output.handOver(channels.data());

    // A desk elsewhere on the network, and a program on the bridge's own address, whose ArtDmx
    // counts as ours.
    OtherSender desk(address(127, 0, 0, 2));
    OtherSender here(Loopback);
    ASSERT_TRUE(desk.open() && here.open());
    for (int i = 0; i < 10; ++i) {
        here.send(Loopback, netdmx::ArtNetPort, netdmx::EncodeArtDmx({}, 0, 1, 0));
        desk.send(Loopback, netdmx::ArtNetPort, netdmx::EncodeArtDmx({}, 5, 1, 0));  // not ours
        desk.send(Loopback, netdmx::ArtNetPort, netdmx::EncodeArtDmx({}, 1, 1, 0));
        std::this_thread::sleep_for(30ms);
    }
    const auto another = [](const std::string& line) { return line.starts_with("Art-Net: another controller"); };
    EXPECT_EQ(said.waitFor(another), 1u);
    output.stop();
    const auto lines = said.atLeast(2);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const auto& line) {
        return line == std::pair<std::string, bool>{"Art-Net: another controller sends Port-Address 1 too: 127.0.0.2", true};
    }));
}

}  // namespace
