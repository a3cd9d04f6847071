// The Windows build end to end, driven from Linux: lumeto-bridge.exe under Wine with an emulated
// USB interface (the stand-in ftd2xx.dll, which logs every write), frames from the Linux
// frameSender and from its links in this process on loopback, the regions read with
// previewReader.exe under Wine. Every tick writes both universes to the interface, so the write
// log counts ticks: the newest frame must be on the device within two ticks of its
// acknowledgement, and a frame that never reached a tick never shows in a region either, as
// both outputs take the same copy of the frame.
// Needs the Windows build named in WINDOWS_BUILD_DIR and a Wine session: ./test.sh --windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "frameMessage.h"
#include "output/dumpedLevels.h"
#include "senderLink.h"
#include "stamp.h"
#include "support/hostilePeers.h"
#include "toolRun.h"
#include "usbWrites.h"
#include "wineBridge.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t WritesPerTick = 2;  // universe 1, then universe 2
constexpr int RampFrames = 30;

runner::ToolRun send(const std::string& protocol, std::vector<std::string> args)
{
    args.insert(args.begin(), {FRAME_SENDER, protocol, "--timeout", "5000"});
    return runner::runTool(args);
}

Bytes frameOf(std::uint8_t level1, std::uint8_t level2)
{
    Bytes channels(sender::ChannelCount, level1);
    std::fill(channels.begin() + 512, channels.end(), level2);
    return sender::finishFrame(channels, false);
}

// Sends one frame as the show player would and returns once it is acknowledged.
class Player {
public:
    explicit Player(const std::string& protocol) : tcp_(protocol == "tcp") {}

    // A UDP frame's stamp must be above those of the frames before it: frameSender stamps the
    // frames of one run a millisecond apart at least, ahead of the clock when it sends faster.
    static constexpr std::int64_t StampLead = RampFrames;

    bool sendAcknowledged(const Bytes& frame, std::string& error)
    {
        if (tcp_) {
            std::uint8_t ack = 0;
            return tcpLink_.connect("127.0.0.1", runner::TcpPort, 5000, error) == sender::LinkStatus::Ok &&
                   tcpLink_.send(sender::tcpMessage(frame), error) == sender::LinkStatus::Ok &&
                   tcpLink_.receiveByte(ack, 5000, error) == sender::LinkStatus::Ok &&
                   ack == sender::expectedTcpAck(frame);
        }
        const std::int64_t stamp = sender::localStampNow() + StampLead;
        Bytes ack;
        return udpLink_.open("127.0.0.1", runner::UdpPort, runner::AckPort, error) == sender::LinkStatus::Ok &&
               udpLink_.send(sender::udpDatagram(frame, stamp), error) == sender::LinkStatus::Ok &&
               udpLink_.receive(ack, 5000, error) == sender::LinkStatus::Ok;
    }

private:
    bool tcp_;
    sender::TcpLink tcpLink_;
    sender::UdpLink udpLink_;
};

}  // namespace

class WindowsBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (runner::windowsBuildDir().empty())
            GTEST_SKIP() << "needs the Windows build in WINDOWS_BUILD_DIR and a Wine session: "
                            "run ./test.sh --windows";
        std::string taken;
        if (!runner::productionPortsFree(taken))
            GTEST_SKIP() << taken << " is in use; these tests need the program's own ports";
        program_ = std::make_unique<runner::WineBridge>(runner::windowsBuildDir());
        std::string error;
        ASSERT_TRUE(program_->start(error)) << error;
        ASSERT_TRUE(program_->waitUntilListening(60s)) << "the program does not listen on TCP port "
                                                          "20000; it printed:\n"
                                                       << program_->output();
        // A fresh program writes all zeros from its first tick, to the interface and the regions.
        ASSERT_TRUE(waitUntil([&] { return !program_->usbWrites().empty(); }, 10s)) << program_->output();
        EXPECT_EQ(program_->usbWrites().front(), runner::usbStreamOf(frameOf(0, 0), 1));
        EXPECT_TRUE(regionsShow(frameOf(0, 0)));
    }

    void TearDown() override
    {
        if (program_ && program_->running()) {
            const runner::ProcessEnd end = program_->close(30s);
            EXPECT_TRUE(end.exited && end.code == 0) << "the program " << end.describe();
        }
    }

    // Whether previewReader.exe reads `frame`'s levels from both regions, within 20 s.
    bool regionsShow(const Bytes& frame)
    {
        std::string last;
        const bool shown = waitUntil(
            [&] {
                const runner::ToolRun reader = program_->previewReader({"--dump"});
                last = reader.output;
                return reader.exitCode == 0 && dumpedLevels(reader.output, 1) == frameLevels(frame, 1) &&
                       dumpedLevels(reader.output, 2) == frameLevels(frame, 2);
            },
            20s);
        if (!shown)
            ADD_FAILURE() << "previewReader.exe --dump printed at last:\n" << last;
        return shown;
    }

    std::unique_ptr<runner::WineBridge> program_;
};

class WindowsBuildBy : public WindowsBuild, public ::testing::WithParamInterface<std::string> {};

TEST_P(WindowsBuildBy, NewestValidFrameIsOnTheDeviceWithinTwoTicksAndInBothRegions)
{
    const auto ramp = send("--" + GetParam(), {"--ramp", "--count", std::to_string(RampFrames), "--rate", "0"});
    ASSERT_EQ(ramp.exitCode, 0) << ramp.output;
    EXPECT_NE(ramp.output.find("sent 30 acknowledged 30 lost 0 wrong 0"), std::string::npos) << ramp.output;

    const Bytes newest = frameOf(0x2A, 0xFF);  // 0xFF: every level of universe 2 escaped
    Player player(GetParam());
    std::string error;
    ASSERT_TRUE(player.sendAcknowledged(newest, error)) << error;
    const std::size_t writesAtAck = program_->usbWrites().size();
    const std::size_t twoTicksLater = writesAtAck + 2 * WritesPerTick;
    ASSERT_TRUE(waitUntil([&] { return program_->usbWrites().size() >= twoTicksLater; }, 5s));

    std::vector<Bytes> writes = program_->usbWrites();
    writes.resize(twoTicksLater);
    EXPECT_EQ(runner::lastWriteOf(writes, 1), runner::usbStreamOf(newest, 1));
    EXPECT_EQ(runner::lastWriteOf(writes, 2), runner::usbStreamOf(newest, 2));
    EXPECT_TRUE(regionsShow(newest));
}

TEST_P(WindowsBuildBy, FrameWithWrongChecksumNeverShows)
{
    ASSERT_EQ(send("--" + GetParam(), {"--all", "10"}).exitCode, 0);
    ASSERT_TRUE(regionsShow(frameOf(10, 10)));
    const std::size_t before = program_->usbWrites().size();

    // The regions are read while the bad frames arrive; the write log has every tick.
    std::vector<std::vector<int>> seenInRegions;  // the reader thread's until it has been joined
    std::atomic<bool> sending{true};
    std::thread reader([&] {
        while (sending) {
            const runner::ToolRun run = program_->previewReader({"--dump"});
            seenInRegions.push_back(dumpedLevels(run.output, 1));
            seenInRegions.push_back(dumpedLevels(run.output, 2));
        }
    });
    const auto bad = send("--" + GetParam(), {"--all", "200", "--wrong-checksum", "--count", "25", "--rate", "50"});
    sending = false;
    reader.join();
    const auto good = send("--" + GetParam(), {"--all", "20"});
    EXPECT_EQ(bad.exitCode, 0) << "bad frames are acknowledged like any other:\n" << bad.output;
    EXPECT_EQ(good.exitCode, 0) << good.output;
    ASSERT_TRUE(regionsShow(frameOf(20, 20)));

    std::vector<Bytes> writes = program_->usbWrites();
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_GE(writes.size(), 50u) << "the bad frames took about half a second, 25 ticks";
    const Bytes ten = frameOf(10, 10), twenty = frameOf(20, 20);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const int universe = runner::universeOf(writes[i]);
        EXPECT_TRUE(writes[i] == runner::usbStreamOf(ten, universe) || writes[i] == runner::usbStreamOf(twenty, universe))
            << "write " << i << " after the good frame of 10 is neither it nor the good frame of 20";
    }
    EXPECT_EQ(writes.back(), runner::usbStreamOf(twenty, 2));
    for (const std::vector<int>& levels : seenInRegions)
        EXPECT_TRUE(levels.empty() || std::count(levels.begin(), levels.end(), 200) == 0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, WindowsBuildBy, ::testing::Values("tcp", "udp"),
                         [](const auto& info) { return info.param; });

TEST_F(WindowsBuild, ClosingTheWindowWithPeersConnectedExitsZeroAndFreesThePorts)
{
    sender::TcpLink idle, midMessage;
    std::string error;
    ASSERT_EQ(idle.connect("127.0.0.1", runner::TcpPort, 5000, error), sender::LinkStatus::Ok) << error;
    ASSERT_EQ(midMessage.connect("127.0.0.1", runner::TcpPort, 5000, error), sender::LinkStatus::Ok) << error;
    const Bytes message = sender::tcpMessage(frameOf(1, 2));
    ASSERT_EQ(midMessage.send(std::span(message).first(300), error), sender::LinkStatus::Ok) << error;
    ASSERT_EQ(send("--udp", {"--all", "5"}).exitCode, 0);
    ASSERT_TRUE(regionsShow(frameOf(5, 5)));

    const runner::ProcessEnd end = program_->close(30s);
    EXPECT_TRUE(end.exited) << "the program " << end.describe() << "; it printed:\n" << program_->output();
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(waitUntil([] { return runner::programPortsReleased(); }, 5s));
}

// Misbehaving peers at once (the hostile-peer soak's mix, shortened), native and fast on Linux
// while the program serves them under Wine: afterwards it serves only its two steady senders,
// has no connection left half-closed, and takes a new sender at once.
TEST_F(WindowsBuild, UnderHostilePeersItServesOnlyItsSendersAfterwardsAndTakesANewOneAtOnce)
{
    hostile::SteadySenders senders(runner::TcpPort, 2);
    ASSERT_TRUE(senders.connected());
    {
        hostile::Peers peers({runner::TcpPort, runner::UdpPort, runner::AckPort, 0});
        std::this_thread::sleep_for(10s);
    }
    senders.stop();
    for (std::size_t i = 0; i < senders.size(); ++i)
        EXPECT_EQ(senders.failed(i), 0) << "sender " << i + 1 << " was not acknowledged in time";

    // Seen from outside, the program's side of every connection on its port: the two senders'.
    loopback::PortConnections connections;
    EXPECT_TRUE(waitUntil(
        [&] {
            connections = loopback::connectionsOnPort(runner::TcpPort);
            return connections.established == 2 && connections.halfClosed == 0;
        },
        hostile::SettleTime))
        << connections.established << " established (served or waiting in the backlog), "
        << connections.halfClosed << " half-closed";

    loopback::TcpPeer newcomer(runner::TcpPort, 500);
    ASSERT_TRUE(newcomer.connected());
    EXPECT_TRUE(hostile::sendAcknowledged(newcomer, hostile::numberedFrame(7, 1), 500));
}
