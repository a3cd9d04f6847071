// The receivers on free loopback ports with the output tick taken by hand: on their own, with
// their lines recorded (ReceiverTest), and in the window of a root (WindowReceiverTest), for what
// the window shows of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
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
    TcpReceiver tcp{store, players, reporter};
    UdpReceiver udp{
        store, players, reporter,
        [](std::function<void()> fn) { ui::Application::instance().send(std::move(fn), [] { return false; }); },
        [] { ui::Application::instance().runPendingSends(); }};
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
