// The outputs' control in process: the window with its receivers on loopback and its real 20 ms
// tick, the network outputs on 127.0.0.1 with test sockets as receiver and node, USB interfaces
// on the simulated driver. New options applied while a show player sends, the first FTDI interface
// passed between the window and the interfaces named, and the status the Outputs dialog shows.
// The network outputs bind sACN's and Art-Net's own ports, so this runs alone (SERIAL).
#include "app/outputsControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge.h"
#include "app/commandLineOf.h"
#include "app/mainUnit.h"
#include "app/settingsStore.h"
#include "intake/frameStore.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/networkOutputOnLoopback.h"
#include "netdmx/sentDatagrams.h"
#include "output/usbEncoder.h"
#include "platform/net/datagram.h"
#include "platform/sys/networkInterfaces.h"
#include "platform/ui/testHooks.h"
#include "support/eventPump.h"
#include "support/loopbackPeer.h"
#include "support/recordingReporter.h"
#include "support/testBridge.h"
#include "outputsFixture.h"
#include "usbTestBed.h"

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using Call = ftdi::SimulatedDriver::Call;
using Clock = std::chrono::steady_clock;
using loopbackOutput::Loopback;
using loopbackOutput::replyOutputting;

// Other programs' tests send to loopback too: universes of this test's own keep theirs apart.
constexpr std::array<std::uint16_t, 2> SacnUniverses{3101, 3102};
constexpr std::array<std::uint16_t, 2> PortAddresses{3101, 3102};
const Args OwnUniverses = {"--sacn-universes", "3101,3102", "--artnet-universes", "3101,3102"};

Args with(Args args, const Args& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string loopbackText()
{
    for (const sys::Ipv4Interface& one : sys::ipv4Interfaces())
        if (one.address == Loopback)
            return one.name + " (127.0.0.1)";
    return "?";
}

// What arrives at one socket, read on a thread of the test's own while the GUI thread runs the
// window. `readOne` waits a little for a datagram; `meanwhile` runs between reads.
class Arrivals {
public:
    explicit Arrivals(std::function<std::optional<Bytes>()> readOne, std::function<void()> meanwhile = {})
        : readOne_(std::move(readOne)), meanwhile_(std::move(meanwhile)), thread_([this] { run(); })
    {
    }
    ~Arrivals()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<Bytes> all() const
    {
        std::lock_guard held(lock_);
        return arrived_;
    }

private:
    void run()
    {
        while (!stop_) {
            if (meanwhile_)
                meanwhile_();
            if (std::optional<Bytes> bytes = readOne_()) {
                std::lock_guard held(lock_);
                arrived_.push_back(std::move(*bytes));
            }
        }
    }

    const std::function<std::optional<Bytes>()> readOne_;
    const std::function<void()> meanwhile_;
    mutable std::mutex lock_;
    std::vector<Bytes> arrived_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// sACN's port on 127.0.0.1: the data packets that the outputs send there by unicast.
class SacnReceiver {
public:
    bool bound() const { return peer_.localPort() == 5568; }
    std::vector<Bytes> packets() const { return arrivals_.all(); }

private:
    loopback::UdpPeer peer_{5568};
    Arrivals arrivals_{[this]() -> std::optional<Bytes> {
        auto datagram = peer_.receive(20);
        if (datagram && isSacnData(datagram->bytes) &&
            std::ranges::find(SacnUniverses, sacnUniverse(datagram->bytes)) != SacnUniverses.end())
            return std::move(datagram->bytes);
        return std::nullopt;
    }};
};

// A node on Art-Net's port of 127.0.0.1 (shared, as another program on this PC has it): it keeps
// the ArtDmx of this test's Port-Addresses sent to it and, when asked, says every 200 ms by
// broadcast that it outputs the first of them, as its answer to polls.
class ArtnetNode {
public:
    explicit ArtnetNode(bool answering)
    {
        net::DatagramSocket::Settings settings;
        settings.localAddress = Loopback;
        settings.localPort = netdmx::ArtNetPort;
        settings.shareAddress = true;
        settings.broadcast = true;
        settings.receiveBuffer = 1 << 20;
        std::string error;
        bound_ = socket_.open(settings, error);
        arrivals_ = std::make_unique<Arrivals>(
            [this]() -> std::optional<Bytes> {
                std::array<std::uint8_t, 1024> buffer;
                if (const auto received = socket_.receive(buffer.data(), buffer.size())) {
                    const Bytes bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size));
                    if (artOpCode(bytes) == ArtOpDmx &&
                        std::ranges::find(PortAddresses, artDmxPortAddress(bytes)) != PortAddresses.end())
                        return bytes;
                    return std::nullopt;
                }
                std::this_thread::sleep_for(1ms);
                return std::nullopt;
            },
            [this, answering] {
                if (!answering || Clock::now() < nextReply_)
                    return;
                nextReply_ = Clock::now() + 200ms;
                const Bytes reply = replyOutputting(127, 0, 0, 1, PortAddresses[0]);
                std::string error;
                socket_.sendTo(address(127, 255, 255, 255), netdmx::ArtNetPort, reply.data(), reply.size(), error);
            });
    }
    ~ArtnetNode() { arrivals_.reset(); }  // before the socket
    bool bound() const { return bound_; }
    std::vector<Bytes> artDmx() const { return arrivals_->all(); }

private:
    net::DatagramSocket socket_;
    bool bound_ = false;
    Clock::time_point nextReply_{};  // the arrivals' thread
    std::unique_ptr<Arrivals> arrivals_;
};

// The channels of frame `number`: every byte depends on it, none is 0xFF.
std::array<std::uint8_t, 1024> channelsOf(std::uint32_t number)
{
    std::array<std::uint8_t, 1024> channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>((number * 7 + i * 3) % 255);
    return channels;
}

netdmx::Levels universeOf(const std::array<std::uint8_t, 1024>& channels, std::size_t universe)
{
    netdmx::Levels levels;
    std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(universe * 512), 512, levels.begin());
    return levels;
}

// A show player on TCP: numbered frames one after the other, each acknowledged before the next.
class ShowPlayer {
public:
    explicit ShowPlayer(int port) : thread_([this, port] { run(port); }) {}
    ~ShowPlayer() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint32_t acknowledged() const { return acknowledged_; }
    bool failed() const { return failed_; }
    // The channels of the last frame acknowledged.
    std::array<std::uint8_t, 1024> last() const { return channelsOf(acknowledged_ - 1); }

private:
    void run(int port)
    {
        loopback::TcpPeer peer(port);
        for (std::uint32_t number = 0; !stop_; ++number) {
            const auto channels = channelsOf(number);
            Bytes message = {0x01, 0x04, 0, 0};  // length 1025
            message.insert(message.end(), channels.begin(), channels.end());
            message.push_back(FrameSum(channels.data(), channels.size()));
            if (!peer.connected() || !peer.send(message) || peer.receiveByte() != message.back()) {
                failed_ = true;
                return;
            }
            ++acknowledged_;
            std::this_thread::sleep_for(3ms);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint32_t> acknowledged_{0};
    std::thread thread_;
};

bool sacnCarries(const std::vector<Bytes>& packets, int priority, const std::array<std::uint8_t, 1024>& channels)
{
    std::array<bool, 2> seen{};
    for (const Bytes& p : packets)
        for (std::size_t u = 0; u < 2; ++u)
            seen[u] = seen[u] || (sacnPriority(p) == priority && (sacnOptions(p) & SacnStreamTerminated) == 0 &&
                                  sacnUniverse(p) == SacnUniverses[u] && sacnLevels(p) == universeOf(channels, u));
    return seen[0] && seen[1];
}

bool artnetCarries(const std::vector<Bytes>& packets, const std::array<std::uint8_t, 1024>& channels)
{
    std::array<bool, 2> seen{};
    for (const Bytes& p : packets)
        for (std::size_t u = 0; u < 2; ++u)
            seen[u] = seen[u] || (artDmxPortAddress(p) == PortAddresses[u] && artDmxLevels(p) == universeOf(channels, u));
    return seen[0] && seen[1];
}

// The bridge's own stream of both universes, as a lumeto interface gets it.
bool usbCarries(const std::vector<ftdi::SimulatedDriver::Written>& writes, ftdi::Handle handle,
                const std::array<std::uint8_t, 1024>& channels)
{
    std::array<std::uint8_t, MaxUsbStreamLength> stream;
    const std::size_t length =
        EncodeUniverse(std::span<const std::uint8_t, 512>(channels.data(), 512), Universe1Code, stream);
    const Bytes universe1(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
    return std::any_of(writes.begin(), writes.end(),
                       [&](const auto& w) { return w.handle == handle && w.bytes == universe1; });
}

class OutputsControlTest : public WindowWithOutputs {
protected:
    // The window and the outputs of `args`.
    void open(const Args& args)
    {
        WindowWithOutputs::open(args);
        control = bridge->Outputs();
    }

    // Applies `args` and waits until they run.
    void apply(const Args& args)
    {
        control->apply(optionsOf(args));
        ASSERT_TRUE(control->applying());
        ASSERT_TRUE(pumpUntil([&] { return !control->applying(); }, 10s)) << "not applied";
    }

    std::size_t said(const std::string& line)
    {
        const auto lines = reporter.lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const RecordingReporter::Line& one) { return one.text == line; }));
    }

    std::vector<std::size_t> callsAt(Call call, ftdi::Handle handle = 0) const
    {
        std::vector<std::size_t> at;
        const auto calls = bed.calls();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].call == call && (handle == 0 || calls[i].handle == handle))
                at.push_back(i);
        return at;
    }

    ftdi::Handle lastWrittenHandle() const
    {
        const auto writes = bed.writes();
        return writes.empty() ? 0 : writes.back().handle;
    }

    OutputsControl* control = nullptr;  // the root's
};

TEST_F(OutputsControlTest, AnotherSacnPriorityRestartsSacnAloneWhileTheShowPlayerSends)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    ArtnetNode node(false);
    ASSERT_TRUE(node.bound());
    bed.attach("FT000001");
    const Args base = with(OwnUniverses, {"--sacn", "--sacn-unicast", "127.0.0.1", "--artnet", "--artnet-unicast",
                                          "127.0.0.1", "--interface", "127.0.0.1", "--usb", "FT000001=lumeto"});
    open(base);
    ShowPlayer player(tcpPort);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return player.acknowledged() > 20 && !receiver.packets().empty() && !node.artDmx().empty() &&
                   lastWrittenHandle() != 0;
        },
        5s))
        << "the outputs did not start";
    const ftdi::Handle usb = lastWrittenHandle();

    const std::uint32_t beforeApply = player.acknowledged();
    apply(with(base, {"--sacn-priority", "150"}));
    // A frame that came after the apply began, carried by the new stream: frames arrive as they
    // come, so the newest may be out before the show player sends another.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::uint32_t acknowledged = player.acknowledged();
            return acknowledged > beforeApply && sacnCarries(receiver.packets(), 150, channelsOf(acknowledged - 1));
        },
        5s))
        << "no new stream with the frames that keep coming";
    EXPECT_GT(player.acknowledged(), beforeApply) << "frames came while the outputs changed";
    player.stop();
    ASSERT_FALSE(player.failed()) << "a frame was not acknowledged";

    // The newest frame reaches all three.
    const auto last = player.last();
    EXPECT_TRUE(pumpUntil(
        [&] {
            return sacnCarries(receiver.packets(), 150, last) && artnetCarries(node.artDmx(), last) &&
                   usbCarries(bed.writes(), usb, last);
        },
        5s));

    // Without a frame since: the new stream starts with the newest frame all the same.
    apply(with(base, {"--sacn-priority", "120"}));
    EXPECT_TRUE(pumpUntil([&] { return sacnCarries(receiver.packets(), 120, last); }, 5s));
    pumpFor(100ms);

    // Each universe: the stream at 100, ended by three Stream_Terminated; the one at 150, ended
    // likewise; then the one at 120.
    for (const std::uint16_t universe : SacnUniverses) {
        std::vector<std::pair<int, bool>> runs;  // priority, terminated: one entry for each run of packets
        std::vector<int> lengths;
        for (const Bytes& p : receiver.packets()) {
            if (sacnUniverse(p) != universe)
                continue;
            const std::pair<int, bool> kind{sacnPriority(p), (sacnOptions(p) & SacnStreamTerminated) != 0};
            if (runs.empty() || runs.back() != kind) {
                runs.push_back(kind);
                lengths.push_back(0);
            }
            ++lengths.back();
        }
        const std::vector<std::pair<int, bool>> expected = {
            {100, false}, {100, true}, {150, false}, {150, true}, {120, false}};
        EXPECT_EQ(runs, expected) << "universe " << universe;
        if (runs == expected) {
            EXPECT_EQ(lengths[1], 3) << "universe " << universe;
            EXPECT_EQ(lengths[3], 3) << "universe " << universe;
        }
    }
    const std::string sacnLine = "sACN: universes 3101 and 3102, unicast to 127.0.0.1 from " + loopbackText() + ", priority ";
    for (const char* priority : {"100", "150", "120"})
        EXPECT_EQ(said(sacnLine + priority), 1u) << priority;

    // Art-Net ran on untouched: one start, its sequence never started again.
    EXPECT_EQ(said("Art-Net: Port-Addresses 3101 and 3102, unicast to 127.0.0.1 from " + loopbackText()), 1u);
    std::array<std::optional<std::uint8_t>, 2> sequence;
    int broken = 0;
    for (const Bytes& p : node.artDmx()) {
        auto& previous = sequence.at(artDmxPortAddress(p) == PortAddresses[0] ? 0 : 1);
        if (previous && artDmxSequence(p) != netdmx::NextArtDmxSequence(*previous))
            ++broken;
        previous = artDmxSequence(p);
    }
    EXPECT_EQ(broken, 0);

    // The USB interface too: opened once, never closed, written through the same handle.
    EXPECT_EQ(bed.count(Call::OpenBySerial), 1u);
    EXPECT_EQ(bed.count(Call::Close), 0u);
    for (const auto& w : bed.writes())
        ASSERT_EQ(w.handle, usb);
}

TEST_F(OutputsControlTest, TheNetworkOutputsGetEachFrameAsItIsStoredWithoutWaitingForATick)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    ArtnetNode node(false);
    ASSERT_TRUE(node.bound());
    open(with(OwnUniverses, {"--sacn", "--sacn-unicast", "127.0.0.1", "--artnet", "--artnet-unicast", "127.0.0.1",
                             "--interface", "127.0.0.1"}));
    form->tmrOUT.setEnabled(false);  // no tick from here on
    ShowPlayer player(tcpPort);
    ASSERT_TRUE(pumpUntil([&] { return player.acknowledged() >= 5; }, 5s));
    player.stop();
    ASSERT_FALSE(player.failed());
    const auto last = player.last();
    EXPECT_TRUE(pumpUntil([&] { return sacnCarries(receiver.packets(), 100, last) && artnetCarries(node.artDmx(), last); },
                          5s))
        << "the newest frame never went out";
    const auto& current = bridge->Frames.DmxFrame;
    EXPECT_TRUE(std::all_of(std::begin(current), std::end(current), [](std::uint8_t v) { return v == 0; }))
        << "a tick ran";
}

TEST_F(OutputsControlTest, TheDialogsApplyReachesTheOutputsAndTheDialogSeesTheirStatus)
{
    SacnReceiver receiver;
    ASSERT_TRUE(receiver.bound()) << "UDP port 5568 on 127.0.0.1 is taken";
    bed.attach("FT000001");
    const Args options = {"--sacn", "--sacn-universes", "3101,3102", "--sacn-unicast", "127.0.0.1", "--interface",
                          "127.0.0.1"};
    open(options);
    ShowPlayer player(tcpPort);
    ASSERT_TRUE(pumpUntil([&] { return !receiver.packets().empty(); }, 5s));

    // What the dialog's OK and Apply hand the window, and what it reads once a second.
    form->OnOutputsApply(optionsOf(with(options, {"--sacn-priority", "150"})));
    EXPECT_TRUE(pumpUntil([&] { return sacnCarries(receiver.packets(), 150, channelsOf(player.acknowledged() - 1)); },
                          5s));
    OutputsStatus status;
    EXPECT_TRUE(pumpUntil(
        [&] {
            status = form->OutputsSources.status();
            return status.sacn.size() == 1 && status.sacn[0].state == NetworkLinkStatus::State::Sending &&
                   status.sacn[0].packetsPerSecond > 0;
        },
        3s));
    EXPECT_TRUE(pumpUntil([&] { return form->OutputsSources.attachedUsb().size() == 1; }, 3s));

    // Without the outputs (the program ending): nothing to show, nothing applied.
    const std::unique_ptr<OutputsControl> taken = bridge->TakeOutputs();
    EXPECT_TRUE(form->OutputsSources.status().sacn.empty());
    EXPECT_TRUE(form->OutputsSources.attachedUsb().empty());
    form->OnOutputsApply(optionsOf({}));
    EXPECT_FALSE(taken->applying());
}

TEST_F(OutputsControlTest, KeepsWhatItAppliesInTheSettingsFileAndSaysWhenItCannot)
{
    const std::string folder = testing::TempDir() + "outputsControlTest-" + std::to_string(tcpPort) + "-settings";
    std::filesystem::remove_all(folder);
    const std::string file = folder + "/outputs.ini";
    const Args options = {"--sacn", "--sacn-universes", "3101,3102", "--sacn-unicast", "127.0.0.1", "--interface",
                          "127.0.0.1"};
    open(options);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written before an apply";
    control->keepIn(file);
    apply(with(options, {"--sacn-priority", "150"}));
    const settings::LoadedSettings kept = settings::LoadSettings(file);
    EXPECT_TRUE(kept.messages.empty());
    EXPECT_EQ(kept.options, optionsOf(with(options, {"--sacn-priority", "150"})));

    // A folder that is a file: the old settings stay, and the write that failed is said.
    const std::string blocked = folder + "/a-file";
    { std::ofstream{blocked} << "x"; }
    control->keepIn(blocked + "/outputs.ini");
    apply(options);
    EXPECT_TRUE(pumpUntil([&] { return saidStarting("Settings: not written to " + blocked + "/outputs.ini: "); }, 3s));
    EXPECT_EQ(settings::LoadSettings(file).options.sacn.priority, 150);
    std::filesystem::remove_all(folder);
}

TEST_F(OutputsControlTest, TheFirstInterfacePassesFromTheFirstAttachedOutputToTheInterfacesNamedAndBack)
{
    bed.attach("FT000001");
    open({});
    ASSERT_TRUE(pumpUntil([&] { return lastWrittenHandle() != 0; }, 5s));
    const ftdi::Handle first = lastWrittenHandle();
    ASSERT_EQ(callsAt(Call::Open).size(), 1u);  // device 0, by the first attached interface's output
    ASSERT_TRUE(pumpUntil([&] { return control->status().firstAttachedUsb.has_value(); }, 2s)) << "not listed";
    const UsbInterfaceStatus shown = *control->status().firstAttachedUsb;
    EXPECT_EQ(shown.serial, "FT000001");
    EXPECT_TRUE(shown.open);
    EXPECT_GT(shown.counts.writes, 0u);
    EXPECT_EQ(shown.counts.failures, 0u);

    apply({"--usb", "FT000001=lumeto"});
    ASSERT_TRUE(pumpUntil([&] { return lastWrittenHandle() != first && lastWrittenHandle() != 0; }, 5s));
    const ftdi::Handle named = lastWrittenHandle();
    pumpFor(300ms);
    OutputsStatus status = control->status();
    ASSERT_EQ(status.usb.size(), 1u);
    EXPECT_TRUE(status.usb[0].open);
    EXPECT_FALSE(status.firstAttachedUsb) << "the first attached interface's output has gone";
    // The first attached interface's handle closed before the interface was opened by its serial
    // number, and device 0 is not opened any more.
    ASSERT_EQ(callsAt(Call::Close, first).size(), 1u);
    ASSERT_EQ(callsAt(Call::OpenBySerial).size(), 1u);
    EXPECT_LT(callsAt(Call::Close, first)[0], callsAt(Call::OpenBySerial)[0]);
    EXPECT_EQ(callsAt(Call::Open).size(), 1u);

    apply({});
    ASSERT_TRUE(pumpUntil([&] { return lastWrittenHandle() != named && lastWrittenHandle() != 0; }, 5s));
    status = control->status();
    EXPECT_TRUE(status.usb.empty());
    ASSERT_EQ(callsAt(Call::Close, named).size(), 1u);
    ASSERT_EQ(callsAt(Call::Open).size(), 2u);
    EXPECT_LT(callsAt(Call::Close, named)[0], callsAt(Call::Open).back());
    EXPECT_EQ(bed.openHandles(), 1u);
}

TEST_F(OutputsControlTest, StatusShowsANodeThatAnswersAndAnOutputWaitingForItsInterface)
{
    ArtnetNode node(true);
    ASSERT_TRUE(node.bound());
    open(with(OwnUniverses, {"--sacn", "--sacn-interface", "lumetoNoSuch0", "--artnet", "--artnet-interface",
                             "127.0.0.1"}));
    ShowPlayer player(tcpPort);
    OutputsStatus status;
    const auto nodeShown = [&] {
        status = control->status();
        return status.sacn.size() == 1 && status.artnet.size() == 1 && status.nodes.size() == 1 &&
               status.artnet[0].packetsPerSecond > 0;
    };
    ASSERT_TRUE(pumpUntil(nodeShown, 5s)) << "no node";
    player.stop();
    const NetworkLinkStatus& sacn = status.sacn[0];
    EXPECT_EQ(sacn.interfaceName, "lumetoNoSuch0");
    EXPECT_EQ(sacn.state, NetworkLinkStatus::State::Waiting);
    EXPECT_EQ(sacn.address, "");
    const NetworkLinkStatus& artnet = status.artnet[0];
    EXPECT_EQ(artnet.interfaceName, "127.0.0.1");
    EXPECT_EQ(artnet.state, NetworkLinkStatus::State::Sending);
    EXPECT_EQ(artnet.address, "127.0.0.1");
    EXPECT_EQ(artnet.lastError, "");
    // ArtDmx of both universes to the node, at least about one a second each.
    EXPECT_GE(artnet.packetsPerSecond, 2);
    // Counted on its card and by universe: the node outputs universe 1's Port-Address alone.
    EXPECT_EQ(artnet.nodes, 1);
    EXPECT_GT(artnet.universePackets[0], 0u);
    EXPECT_EQ(artnet.universePackets[1], 0u);
    EXPECT_GT(artnet.packetsSent, artnet.universePackets[0]) << "its polls and answers too";
    EXPECT_EQ(sacn.nodes, 0);
    EXPECT_EQ(sacn.packetsSent, 0u);
    const ArtnetNodeStatus& found = status.nodes[0];
    EXPECT_EQ(found.address, "127.0.0.1");
    EXPECT_EQ(found.shortName, "Peer");
    EXPECT_EQ(found.portAddresses, std::vector<std::uint16_t>{PortAddresses[0]});
}

TEST_F(OutputsControlTest, StatusShowsAUsbInterfaceUnpluggedAsMissingAndBackAsOpen)
{
    bed.attach("EN055555", "DMX USB PRO");
    bed.attach("FT000001");
    open({"--usb", "FT000001=lumeto", "--usb", "EN099999=pro:1"});
    const auto usbOpen = [&](std::size_t i) { return control->status().usb.at(i).open; };
    ASSERT_TRUE(pumpUntil([&] { return usbOpen(0); }, 5s));
    OutputsStatus status = control->status();
    ASSERT_EQ(status.usb.size(), 2u);
    EXPECT_EQ(status.usb[0].serial, "FT000001");
    EXPECT_EQ(status.usb[0].lastError, "");
    EXPECT_EQ(status.usb[0].kind, UsbKind::Lumeto);
    EXPECT_EQ(status.usb[1].serial, "EN099999");
    EXPECT_EQ(status.usb[1].kind, UsbKind::Pro);
    EXPECT_FALSE(status.usb[1].open) << "never attached";
    EXPECT_EQ(status.usb[1].counts, UsbWriteCounts{}) << "nothing written to it";
    EXPECT_EQ(status.usb[1].lastError,
              "USB EN099999 (pro, universe 1) is not attached; looking for it by its serial number");

    bed.detach("FT000001");
    EXPECT_TRUE(pumpUntil([&] { return !usbOpen(0); }, 2s)) << "still shown open";
    EXPECT_EQ(control->status().usb[0].lastError, "USB FT000001 (lumeto) is lost; looking for it by its serial number");
    bed.attach("FT000001");
    control->usbPlugged();  // as the USB watch says
    EXPECT_TRUE(pumpUntil([&] { return usbOpen(0); }, 2s)) << "not shown back";
}

TEST_F(OutputsControlTest, ListsTheAttachedInterfacesOffTheGuiThreadOneListingAtATime)
{
    bed.attach("EN055555", "DMX USB PRO");
    bed.attach("FT000001");
    open({});
    EXPECT_TRUE(control->attachedUsb().empty()) << "listed later, off the GUI thread";
    std::vector<ListedUsbInterface> listed;
    ASSERT_TRUE(pumpUntil([&] { return !(listed = control->attachedUsb()).empty(); }, 5s));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].serial, "EN055555");
    EXPECT_EQ(listed[0].description, "DMX USB PRO");
    EXPECT_EQ(listed[1].serial, "FT000001");

    bed.detach("EN055555");
    ASSERT_TRUE(pumpUntil([&] { return control->attachedUsb().size() == 1; }, 5s));
    pumpFor(100ms);  // the listing that the last look asked for
    const std::size_t listings = bed.count(Call::ListDevices);
    control->attachedUsb();
    control->attachedUsb();
    ASSERT_TRUE(pumpUntil([&] { return bed.count(Call::ListDevices) > listings; }, 5s));
    pumpFor(100ms);
    EXPECT_EQ(bed.count(Call::ListDevices), listings + 1) << "one listing at a time";
    bed.fail(Call::ListDevices);
    control->attachedUsb();
    EXPECT_TRUE(pumpUntil([&] { return control->attachedUsb().empty(); }, 5s)) << "cannot be listed";
}

}  // namespace
