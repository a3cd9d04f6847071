// The receivers on free loopback ports with the output tick taken by hand: on their own, with
// their lines recorded (ReceiverTest), and in the window of a root (WindowReceiverTest), for what
// the window shows of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../app/windowFixture.h"
#include "../support/loopbackPeer.h"
#include "intake/frameStore.h"
#include "intake/tcpReceiver.h"
#include "intake/udpReceiver.h"
#include "platform/ui/testHooks.h"
#include "support/eventPump.h"
#include "support/recordingReporter.h"

using Bytes = std::vector<std::uint8_t>;

constexpr netdmx::Ipv4 Loopback = 0x7F000001;  // 127.0.0.1, where the tests' peers send from

inline Bytes withChecksum(Bytes channels, int skew = 0)
{
    channels.push_back(static_cast<std::uint8_t>(FrameSum(channels.data(), channels.size()) + skew));
    return channels;
}

inline Bytes fullFrame(std::uint8_t seed, int skew = 0)
{
    Bytes channels(1024);
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(seed + i * 3);
    return withChecksum(channels, skew);
}

// A TCP message: the frame's length, 4 bytes little-endian, then the frame.
inline Bytes lengthBytes(std::uint32_t n)
{
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 24)};
}

inline Bytes message(const Bytes& frame)
{
    const Bytes length = lengthBytes(static_cast<std::uint32_t>(frame.size()));
    Bytes m(length.size() + frame.size());
    std::copy(frame.begin(), frame.end(), std::copy(length.begin(), length.end(), m.begin()));
    return m;
}

// Sends a message and waits for its acknowledgement.
inline std::optional<std::uint8_t> exchange(loopback::TcpPeer& peer, const Bytes& frame)
{
    if (!peer.send(message(frame)))
        return std::nullopt;
    return peer.receiveByte();
}

// A UDP datagram: the frame, then its stamp, 8 bytes little-endian.
inline Bytes stampBytes(std::int64_t stamp)
{
    Bytes b(8);
    for (int i = 0; i < 8; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(stamp) >> (8 * i));
    return b;
}

inline Bytes datagram(Bytes frame, std::int64_t stamp)
{
    const Bytes s = stampBytes(stamp);
    frame.insert(frame.end(), s.begin(), s.end());
    return frame;
}

// What the tests of either kind share: the ports, the store's pending frame, a sentinel.
class ReceiverPorts {
protected:
    void choosePorts()
    {
        tcpPort = loopback::freeTcpPort();
        udpPort = loopback::freeUdpPort();
    }
    // The pending frame, as the next tick would find it.
    static Bytes pendingIn(FrameStore& store)
    {
        std::lock_guard lock(store.FrameLock);
        return Bytes(store.InputBuffer, store.InputBuffer + std::max(store.InputCount, 0));
    }

    int tcpPort = 0;
    int udpPort = 0;
    loopback::UdpPeer replyPeer;  // where acknowledgements of UDP frames go
    const Bytes sentinel = {7, 7, 14};
};

// The receivers of a store of the test's own; the test's thread is their GUI thread, which runs
// the UDP hand-over while the test pumps events.
class ReceiverTest : public ::testing::Test, protected ReceiverPorts {
protected:
    void SetUp() override { choosePorts(); }

    // What the message loop does when it shows the window: start both listeners, the UDP one
    // sending its acknowledgements to `replyPort` (the reply peer's by default).
    void start(int replyPort = 0)
    {
        tcp.StartTcpListen(std::to_string(tcpPort));
        udp.StartUdpListen(std::to_string(udpPort), std::to_string(replyPort ? replyPort : replyPeer.localPort()));
    }
    Bytes pending() { return pendingIn(store); }
    void storeSentinel() { store.StoreFrame(sentinel.data(), static_cast<std::int32_t>(sentinel.size())); }

    FrameStore store;
    ShowPlayerTally players;
    RecordingReporter reporter;
    ShowPlayerGate gate{store, reporter};
    TcpReceiver tcp{gate, players, reporter};
    UdpReceiver udp{
        gate, players, reporter,
        [](std::function<void()> fn) { ui::Application::instance().send(std::move(fn), [] { return false; }); },
        [] { ui::Application::instance().runPendingSends(); }};
};

// The receivers of a store of the test's own, both listening from the start.
class ListeningReceivers : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        start();
        ASSERT_TRUE(tcp.fTCPServer.active());
        ASSERT_TRUE(udp.fUDPServer.active());
    }
    // The next acknowledgement that `peer` receives, running the GUI thread meanwhile; nothing
    // when none came within `limit`.
    static std::optional<loopback::Datagram> acknowledgementAt(loopback::UdpPeer& peer, std::chrono::milliseconds limit)
    {
        std::optional<loopback::Datagram> ack;
        pumpUntil([&] { return (ack = peer.receive(0)).has_value(); }, limit);
        return ack;
    }
};

// The root's receivers with the window's edit boxes set to the free ports; message boxes are
// recorded and closed.
class WindowReceiverTest : public WindowTest, protected ReceiverPorts {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->tmrOUT.setEnabled(false);  // the test runs the tick itself
        choosePorts();
        form->EditPortTCP.setText(std::to_string(tcpPort));
        form->EditClientUDP.setText(std::to_string(udpPort));
        form->EditServerPort.setText(std::to_string(replyPeer.localPort()));
        ui::setMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
            boxes.push_back(box);
            ui::closeOpenMessageBox();
        });
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        ui::setMessageBoxObserver(nullptr);
    }

    // What the message loop does when it shows the window: start both listeners.
    void start() { form->FormShow(form.get()); }
    Bytes pending() { return pendingIn(bridge->Frames); }

    std::vector<ui::MessageBoxInfo> boxes;
};
