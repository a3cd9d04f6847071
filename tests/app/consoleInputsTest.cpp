// The consoles' inputs in process: the window with its receivers on loopback and its real 20 ms
// tick, a console on the loopback interface (sACN by multicast, ArtDmx to the Art-Net output's
// port), and what every output then gets: the preview, the window's channel rows and the
// bridge's own sACN, each the merge of the show player's frame and the console's levels, and
// the show player's alone again once the console has gone. Binds sACN's and Art-Net's own
// ports, so it runs alone (SERIAL).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge.h"
#include "app/commandLineOf.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "intake/frameStore.h"
#include "netdmx/artDmxBytes.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/dottedQuad.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnSlots.h"
#include "netdmx/sentDatagrams.h"
#include "platform/net/datagram.h"
#include "platform/net/datagramWait.h"
#include "platform/ui/testHooks.h"
#include "support/eventPump.h"
#include "support/loopbackPeer.h"
#include "support/recordingReporter.h"
#include "support/statusApi.h"
#include "support/testBridge.h"
#include "outputsFixture.h"
#include "usbTestBed.h"

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr netdmx::Ipv4 Loopback = address(127, 0, 0, 1);
// Universes of this test's own: other tests send on loopback too.
constexpr std::uint16_t OutputUniverse = 3121;
const Args Outputs = {"--sacn", "--sacn-universes", "3121,3122", "--interface", "127.0.0.1"};

// A console on loopback: every 50 ms the levels of its first channels (no more), on a thread of
// its own, until it ends its stream (sACN's Stream_Terminated) or stops.
class Console {
public:
    enum class Protocol { Sacn, Artnet };
    Console(Protocol protocol, std::uint16_t universe, std::uint8_t priority, std::vector<std::uint8_t> levels)
        : protocol_(protocol), universe_(universe), priority_(priority), levels_(std::move(levels))
    {
        net::DatagramSocket::Settings settings;
        settings.localAddress = Loopback;
        settings.multicastInterface = Loopback;
        std::string error;
        socket_.open(settings, error);
        thread_ = std::thread([this] { run(); });
    }
    ~Console()
    {
        stop_ = true;
        thread_.join();
    }
    void terminate() { terminate_ = true; }

private:
    void run()
    {
        netdmx::SacnDataHeader header;
        header.cid = netdmx::Uuid{0xC0, 0x45};
        header.sourceName = "Desk";
        header.priority = priority_;
        header.universe = universe_;
        netdmx::Levels levels{};
        std::copy(levels_.begin(), levels_.end(), levels.begin());
        for (int sent = 0; !stop_ && sent < 400; ++sent) {
            std::string error;
            if (protocol_ == Protocol::Artnet) {
                const Bytes packet = ArtDmxOfLength(levels, universe_, levels_.size());
                socket_.sendTo(Loopback, netdmx::ArtNetPort, packet.data(), packet.size(), error);
            } else {
                header.streamTerminated = terminate_;
                const netdmx::SacnDataPacket whole = netdmx::EncodeSacnData(header, levels, netdmx::SacnLevelsStartCode);
                const Bytes packet = WithSacnSlots(Bytes(whole.begin(), whole.end()), levels_.size());
                socket_.sendTo(netdmx::SacnMulticastAddress(universe_), netdmx::SacnPort, packet.data(), packet.size(),
                               error);
                ++header.sequence;
                if (terminate_)
                    return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    const Protocol protocol_;
    const std::uint16_t universe_;
    const std::uint8_t priority_;
    const std::vector<std::uint8_t> levels_;
    net::DatagramSocket socket_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> terminate_{false};
    std::thread thread_;
};

// The bridge's own sACN of universe 1 as a receiver on loopback hears it: the newest levels.
class OwnSacn {
public:
    OwnSacn()
    {
        net::DatagramSocket::Settings settings;
        settings.localPort = netdmx::SacnPort;
        settings.shareAddress = true;
        std::string error;
        joined_ = socket_.open(settings, error)
                  && socket_.joinGroup(netdmx::SacnMulticastAddress(OutputUniverse), Loopback, error);
        thread_ = std::thread([this] { run(); });
    }
    ~OwnSacn()
    {
        stop_ = true;
        thread_.join();
    }
    bool joined() const { return joined_; }
    netdmx::Levels newest() const
    {
        std::lock_guard held(lock_);
        return newest_;
    }

private:
    void run()
    {
        std::array<std::uint8_t, 1024> buffer;
        while (!stop_) {
            net::DatagramSocket* const sockets[] = {&socket_};
            if (wait_.until(sockets, std::chrono::steady_clock::now() + 20ms) != net::DatagramWait::Woken::Arrived)
                continue;
            while (const auto received = socket_.receive(buffer.data(), buffer.size())) {
                const std::span<const std::uint8_t> bytes(buffer.data(), received->size);
                if (isSacnData(bytes) && sacnUniverse(bytes) == OutputUniverse && sacnStartCode(bytes) == 0) {
                    std::lock_guard held(lock_);
                    newest_ = sacnLevels(bytes);
                }
            }
        }
    }

    net::DatagramSocket socket_;
    net::DatagramWait wait_;
    bool joined_ = false;
    mutable std::mutex lock_;
    netdmx::Levels newest_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ConsoleInputsTest : public WindowWithOutputs {
protected:
    // One frame of the show player over TCP, its first channels at `levels`, the rest 0.
    void showPlayerSends(const std::vector<std::uint8_t>& levels)
    {
        std::array<std::uint8_t, FrameChannels> channels{};
        std::copy(levels.begin(), levels.end(), channels.begin());
        Bytes message = {0x01, 0x04, 0, 0};  // 1025 bytes
        message.insert(message.end(), channels.begin(), channels.end());
        message.push_back(FrameSum(channels.data(), channels.size()));
        loopback::TcpPeer peer(tcpPort);
        ASSERT_TRUE(peer.connected() && peer.send(message));
        ASSERT_EQ(peer.receiveByte(), message.back());  // a connection's worker, not the GUI thread, answers
    }

    // The preview's region 1, the window's first channel row and the bridge's own sACN of
    // universe 1 all begin with `levels`.
    bool everyOutputShows(const std::vector<std::uint8_t>& levels, const OwnSacn& sacn)
    {
        std::string hex;
        std::string row;
        for (const std::uint8_t level : levels) {
            static constexpr char Digits[] = "0123456789ABCDEF";
            hex += {Digits[level >> 4], Digits[level & 0xF]};
            row += std::to_string(level) + " ";
        }
        const netdmx::Levels own = sacn.newest();
        return std::string(bridge->Preview.MapText1, hex.size()) == hex
               && form->LabelStream1.caption().starts_with(row) && std::equal(levels.begin(), levels.end(), own.begin());
    }
};

TEST_F(ConsoleInputsTest, AnSacnConsolesChannelsReachEveryOutputUntilItEndsItsStream)
{
    OwnSacn own;
    ASSERT_TRUE(own.joined());
    Args args = Outputs;
    args.insert(args.end(), {"--sacn-input", "--sacn-input-universes", "3131,3132"});
    open(args);
    showPlayerSends({10, 20, 30});
    ASSERT_TRUE(pumpUntil([&] { return everyOutputShows({10, 20, 30}, own); }, 5s));
    // At 150 the console wins the two channels it sends, the dark one too; the show player keeps the rest.
    auto console = std::make_unique<Console>(Console::Protocol::Sacn, 3131, 150, std::vector<std::uint8_t>{0, 200});
    EXPECT_TRUE(pumpUntil([&] { return everyOutputShows({0, 200, 30}, own); }, 5s))
        << bridge->Preview.MapText1[0] << form->LabelStream1.caption();
    EXPECT_TRUE(saidStarting("sACN input: console \"Desk\" (CID c0450000-0000-0000-0000-000000000000) on universe 3131 "
                             "feeds universe 1 at priority 150"));
    const std::vector<ConsoleSourceStatus> live = bridge->Outputs()->status().consoles;
    ASSERT_EQ(live.size(), 1u);
    EXPECT_TRUE(live[0].live);
    EXPECT_EQ(live[0].channels, 2u);
    // The status page lists it as the outputs' control sees it.
    const int httpPort = loopback::freeTcpPort();
    HttpSettings page;
    page.listen = http::ListenAddress{"127.0.0.1", httpPort};
    page.tokenFile =
        (std::filesystem::temp_directory_path() / ("lumeto-consoles-" + std::to_string(httpPort))).string();
    bridge->StartStatusPage(page, "");
    nlohmann::json listed;
    EXPECT_TRUE(pumpUntil(
        [&] {
            pumpFor(50ms);
            listed = GetApiStatus(httpPort);
            return listed.is_object() && listed.contains("inputSources");
        },
        5s))
        << listed;
    bridge->StopStatusPage();
    std::filesystem::remove(page.tokenFile);
    EXPECT_EQ(listed["inputSources"],
              nlohmann::json::parse(R"([{"protocol": "sacn", "name": "Desk",
                                         "cid": "c0450000-0000-0000-0000-000000000000", "address": "",
                                         "universe": 3131, "feeds": 1, "priority": 150, "live": true,
                                         "channelsHeld": 2}])"));
    // The show player's next frame is merged with the console's too.
    showPlayerSends({11, 21, 31});
    EXPECT_TRUE(pumpUntil([&] { return everyOutputShows({0, 200, 31}, own); }, 5s));
    // Its end gives the show player its channels back at once.
    console->terminate();
    EXPECT_TRUE(pumpUntil([&] { return everyOutputShows({11, 21, 31}, own); }, 2s));
    console.reset();
    const std::vector<ConsoleSourceStatus> lost = bridge->Outputs()->status().consoles;
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_FALSE(lost[0].live);
    EXPECT_EQ(lost[0].channels, 0u);
    EXPECT_TRUE(saidStarting("sACN input: console \"Desk\" (CID c0450000-0000-0000-0000-000000000000) has gone from "
                             "universe 3131 (it ended its stream)"));
}

// The Art-Net output reads Art-Net's port: the console's ArtDmx to it comes to the input through
// the output, which takes no warning from it.
TEST_F(ConsoleInputsTest, AnArtnetConsoleAtTheArtnetOutputsPortIsMergedByTheHighestLevel)
{
    OwnSacn own;
    ASSERT_TRUE(own.joined());
    Args args = Outputs;
    args.insert(args.end(), {"--artnet", "--artnet-broadcast", "--artnet-universes", "3121,3122", "--artnet-input",
                             "--artnet-input-universes", "3131,3132", "--merge", "htp"});
    open(args);
    showPlayerSends({10, 20, 30});
    ASSERT_TRUE(pumpUntil([&] { return everyOutputShows({10, 20, 30}, own); }, 5s));
    Console console(Console::Protocol::Artnet, 3131, 0, {5, 200});
    EXPECT_TRUE(pumpUntil([&] { return everyOutputShows({10, 200, 30}, own); }, 5s));
    EXPECT_TRUE(saidStarting("Art-Net input: console 127.0.0.1 on Port-Address 3131 feeds universe 1"));
    EXPECT_FALSE(saidStarting("Art-Net: another controller"));
}

}  // namespace
