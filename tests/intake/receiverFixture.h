// A main window whose listeners run on free loopback ports, with the output tick taken by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../app/windowFixture.h"
#include "../support/loopbackPeer.h"
#include "intake/frameStore.h"
#include "platform/ui/testHooks.h"

using Bytes = std::vector<std::uint8_t>;

class ReceiverTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->tmrOUT.setEnabled(false);  // the test runs the tick itself
        StoreFrame(*form, nullptr, 0);
        tcpPort = loopback::freeTcpPort();
        udpPort = loopback::freeUdpPort();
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

    // The pending frame, as the next tick would find it.
    Bytes pending()
    {
        std::lock_guard lock(form->FrameLock);
        return Bytes(InputBuffer, InputBuffer + std::max(InputCount, 0));
    }
    void storeSentinel() { StoreFrame(*form, sentinel.data(), static_cast<std::int32_t>(sentinel.size())); }

    static Bytes withChecksum(Bytes channels, int skew = 0)
    {
        channels.push_back(static_cast<std::uint8_t>(FrameSum(channels.data(), channels.size()) + skew));
        return channels;
    }
    static Bytes fullFrame(std::uint8_t seed, int skew = 0)
    {
        Bytes channels(1024);
        for (std::size_t i = 0; i < channels.size(); ++i)
            channels[i] = static_cast<std::uint8_t>(seed + i * 3);
        return withChecksum(channels, skew);
    }

    int tcpPort = 0;
    int udpPort = 0;
    loopback::UdpPeer replyPeer;  // where acknowledgements of UDP frames go
    std::vector<ui::MessageBoxInfo> boxes;
    const Bytes sentinel = {7, 7, 14};
};
