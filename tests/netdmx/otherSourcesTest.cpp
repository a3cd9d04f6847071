// Other sources on our universes as the log tells them, on a clock of the test's own: sACN
// sources of another CID, Art-Net controllers at another address, and what is left untold (our
// own packets heard back, other universes, malformed packets).
#include "netdmx/otherSources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dottedQuad.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"

namespace {

using netdmx::OtherSources;
using namespace std::chrono_literals;

const netdmx::Uuid Ours{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x41, 0x11, 0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
// ConsoleA below spells these bytes out as text, so the two must change together.
const netdmx::Uuid Console{0x6f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x49, 0x78, 0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf9};
// Bridge is the address the fixture gives as our own, so ArtDmx from it counts as ours. Desk has
// no node name and Node has one, which gives the two forms of the Art-Net lines.
constexpr netdmx::Ipv4 Bridge = address(198, 18, 0, 1);
constexpr netdmx::Ipv4 Desk = address(198, 18, 0, 40);
constexpr netdmx::Ipv4 Node = address(198, 18, 0, 31);

// The name and the priority are fixed because ConsoleA expects exactly these in the log lines.
std::vector<std::uint8_t> sacnData(const netdmx::Uuid& cid, std::uint16_t universe, bool terminated = false,
                                   bool preview = false)
{
    netdmx::SacnDataHeader header;
    header.cid = cid;
    header.sourceName = "Console A";
    header.priority = 150;
    header.universe = universe;
    header.streamTerminated = terminated;
    header.preview = preview;
    const auto packet = netdmx::EncodeSacnData(header, netdmx::Levels{});
    return {packet.begin(), packet.end()};
}

std::vector<std::uint8_t> artDmx(std::uint16_t portAddress)
{
    const auto packet = netdmx::EncodeArtDmx(netdmx::Levels{}, portAddress, 1, 0);
    return {packet.begin(), packet.end()};
}

class OtherSourcesTest : public testing::Test {
protected:
    OtherSourcesTest()
    {
        sacn.cid = Ours;
        sacn.universes = {11, 12};
    }
    // Passing false leaves a protocol out altogether. Each object made here logs into the same
    // `lines`, so a test with several of them checks them together. The object must not outlive
    // the fixture, whose members its log callback uses.
    OtherSources make(bool withSacn = true, bool withArtnet = true)
    {
        OtherSources others(withSacn ? std::optional(sacn) : std::nullopt,
                            withArtnet ? std::optional(portAddresses) : std::nullopt,
                            [this](const std::string& line) { lines.push_back(line); },
                            [](netdmx::Ipv4 a) { return a == Node ? std::string("Stage left") : std::string(); });
        // ArtDmx is told only while the interface is listened on; the last case of the untold
        // packets takes this back with false.
        others.atInterface(Bridge, true);
        return others;
    }
    // Empties the log as it reads it, so each expectation sees only the lines since the one
    // before.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    OtherSources::SacnOurs sacn;
    std::array<std::uint16_t, 2> portAddresses{0, 16};
    std::vector<std::string> lines;
    const OtherSources::Clock::time_point start = OtherSources::Clock::time_point{} + 1h;
};

const std::string ConsoleA = "\"Console A\" (CID 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9, priority 150)";

// The second packet at 1 s renews the source without a new line, and the 2.5 s of silence count
// from it: nothing at 3.499 s, gone at 3.5 s.
TEST_F(OtherSourcesTest, TellsAnotherSacnSourceOnOurUniverseOnceAndWhenItHasGone)
{
    OtherSources others = make();
    others.sacnDatagram(sacnData(Console, 11), start);
    others.sacnDatagram(sacnData(Console, 11), start + 1s);
    others.expire(start + 3499ms);
    EXPECT_EQ(take(), std::vector<std::string>{"sACN: another source sends universe 11 too: " + ConsoleA});
    others.expire(start + 3500ms);
    EXPECT_EQ(take(), std::vector<std::string>{"sACN: the other source " + ConsoleA
                                               + " has gone from universe 11 (silent for 2.5 s)"});

    // An ended stream is told at once, without waiting for silence. The second and third ending
    // packets must neither repeat that line nor bring the source back as a new one.
    others.sacnDatagram(sacnData(Console, 12, false, true), start + 4s);
    for (int i = 0; i < 3; ++i)  // E1.31 sends three
        others.sacnDatagram(sacnData(Console, 12, true, true), start + 4100ms);
    const std::string previewing = "\"Console A\" (CID 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9, priority 150, preview data)";
    EXPECT_EQ(take(), (std::vector<std::string>{"sACN: another source sends universe 12 too: " + previewing,
                                                "sACN: the other source " + previewing
                                                    + " has gone from universe 12 (it ended its stream)"}));
}

TEST_F(OtherSourcesTest, LeavesUntoldOurOwnPacketsOtherUniversesAndAnythingMalformed)
{
    OtherSources others = make();
    others.sacnDatagram(sacnData(Ours, 11), start);
    others.sacnDatagram(sacnData(Console, 13), start);
    std::vector<std::uint8_t> cut = sacnData(Console, 11);
    // The headers are still whole, but 300 bytes are fewer than the lengths in them promise for
    // 512 channels.
    cut.resize(300);
    others.sacnDatagram(cut, start);
    // From here on, packets also reach the entry point of the other protocol, which has to turn
    // them away by their content.
    others.sacnDatagram(artDmx(0), start);
    others.artDmx(artDmx(0), Bridge, start);  // ours, heard back
    others.artDmx(artDmx(1), Desk, start);
    others.artDmx(sacnData(Console, 11), Desk, start);
    // Past both silences, 2.5 s and 10 s: a source that had been noted without a line would show
    // up here as gone.
    others.expire(start + 20s);
    EXPECT_TRUE(take().empty());

    OtherSources sacnOnly = make(true, false);
    sacnOnly.artDmx(artDmx(0), Desk, start);
    OtherSources artnetOnly = make(false, true);
    artnetOnly.sacnDatagram(sacnData(Console, 11), start);
    OtherSources notListening = make();
    notListening.atInterface(Bridge, false);
    notListening.artDmx(artDmx(0), Desk, start);
    EXPECT_TRUE(take().empty());
}

// Desk is renewed at 5 s and Node was last heard at 1 s, so Node goes first, at 11 s, and Desk at
// 15 s. The renewal itself adds no line.
TEST_F(OtherSourcesTest, TellsAnotherArtNetControllerOnOurPortAddressWithTheNodesName)
{
    OtherSources others = make();
    others.artDmx(artDmx(16), Desk, start);
    others.artDmx(artDmx(0), Node, start + 1s);
    others.artDmx(artDmx(16), Desk, start + 5s);
    others.expire(start + 11s);
    others.expire(start + 15s);
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "Art-Net: another controller sends Port-Address 16 too: 198.18.0.40",
                          "Art-Net: another controller sends Port-Address 0 too: 198.18.0.31 \"Stage left\"",
                          "Art-Net: the other controller 198.18.0.31 \"Stage left\" has gone from Port-Address 0 "
                          "(silent for 10 s)",
                          "Art-Net: the other controller 198.18.0.40 has gone from Port-Address 16 (silent for 10 s)",
                      }));
}

TEST_F(OtherSourcesTest, SaysOnceThatTooManyAreThere)
{
    OtherSources others = make();
    for (int i = 0; i < 100; ++i)
        others.artDmx(artDmx(0), address(198, 18, 1, static_cast<std::uint8_t>(i)), start);
    const std::vector<std::string> said = take();
    ASSERT_EQ(said.size(), netdmx::SourceWatch::MaxSources + 1);
    EXPECT_EQ(said.back(), "Art-Net: more than 64 other controllers send our Port-Addresses; new ones are not told "
                           "until all have been quiet for 10 s (198.18.1.64 on Port-Address 0)");
}

}  // namespace
