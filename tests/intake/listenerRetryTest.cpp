// A listening port that is busy at start: the other listener serves at once, the failure is
// reported on standard error and in one box, and the listener comes up by itself once the port
// is free.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/testHooks.h"
#include "receiverFixture.h"

using namespace std::chrono_literals;

namespace {

enum class Busy { Tcp, Udp };

class BusyPortAtStart : public WindowReceiverTest, public testing::WithParamInterface<Busy> {
protected:
    void SetUp() override
    {
        WindowReceiverTest::SetUp();
        std::string error;
        if (GetParam() == Busy::Tcp) {
            tcpBlocker = std::make_unique<net::TcpServer>([](net::TcpConnection&) {});
            ASSERT_TRUE(tcpBlocker->activate("0.0.0.0", tcpPort, error)) << error;
        } else {
            udpBlocker = std::make_unique<loopback::UdpPeer>(udpPort);
        }
        // When a box opens, which listeners serve already.
        ui::setMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
            boxes.push_back(box);
            tcpActiveAtBox = bridge->Tcp.fTCPServer.active();
            udpActiveAtBox = bridge->Udp.fUDPServer.active();
            ui::closeOpenMessageBox();
        });
    }

    bool busyIsTcp() const { return GetParam() == Busy::Tcp; }
    ui::Label& busyLabel() { return busyIsTcp() ? form->LabelStatusTCP : form->LabelStatusUDP; }
    ui::Label& otherLabel() { return busyIsTcp() ? form->LabelStatusUDP : form->LabelStatusTCP; }

    // A frame sent over the protocol, acknowledged and stored.
    bool tcpFrameFlows(std::uint8_t seed)
    {
        loopback::TcpPeer peer(tcpPort, 2000);
        const Bytes frame = fullFrame(seed);
        const auto length = static_cast<std::uint32_t>(frame.size());
        Bytes message{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0, 0};
        message.insert(message.end(), frame.begin(), frame.end());
        return peer.connected() && peer.send(message) && peer.receiveByte() == frame.back()
               && pumpUntil([&] { return pending() == frame; }, 5s);
    }
    bool udpFrameFlows(std::uint8_t seed)
    {
        loopback::UdpPeer sender;
        const Bytes frame = fullFrame(seed);
        Bytes bytes = frame;
        // Fresh: above the last accepted stamp.
        const auto value = static_cast<std::uint64_t>(bridge->Udp.TimeLines.LastStamp(Loopback) + 1000);
        Bytes stamp(8);
        for (std::size_t i = 0; i < 8; ++i)
            stamp[i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes.insert(bytes.end(), stamp.begin(), stamp.end());
        std::optional<loopback::Datagram> ack;
        return sender.sendTo(udpPort, bytes)
               && pumpUntil([&] { return (ack = replyPeer.receive(0)).has_value(); }, 5s) && ack->bytes == stamp
               && pending() == frame;
    }
    bool frameFlows(bool overTcp, std::uint8_t seed) { return overTcp ? tcpFrameFlows(seed) : udpFrameFlows(seed); }

    std::unique_ptr<net::TcpServer> tcpBlocker;
    std::unique_ptr<loopback::UdpPeer> udpBlocker;
    bool tcpActiveAtBox = false;
    bool udpActiveAtBox = false;
};

TEST_P(BusyPortAtStart, TheOtherListenerServesBeforeTheBoxAndTheLineNamesListenerAndPort)
{
    testing::internal::CaptureStderr();
    start();
    const std::string printed = testing::internal::GetCapturedStderr();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not bind socket. Address and port are already in use.");
    EXPECT_TRUE(boxes[0].error);
    EXPECT_EQ(busyIsTcp() ? udpActiveAtBox : tcpActiveAtBox, true) << "the other listener waited for the box";
    const std::string line = std::string(busyIsTcp() ? "TCP port " : "UDP port ")
                             + std::to_string(busyIsTcp() ? tcpPort : udpPort)
                             + ": Could not bind socket. Address and port are already in use.\n";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;  // beside whatever Qt prints
    EXPECT_TRUE(frameFlows(!busyIsTcp(), 3));
}

TEST_P(BusyPortAtStart, TheListenerComesUpWithinTwoSecondsOfThePortBeingFreedAndShowsItsBoxOnce)
{
    testing::internal::CaptureStderr();
    start();
    form->statusTimerTimer(form.get());
    EXPECT_EQ(busyLabel().caption(), "Disabled");
    pumpFor(1500ms);  // retries while the port is still taken: no further box, no further line
    EXPECT_EQ(busyLabel().caption(), "Disabled");
    EXPECT_EQ(otherLabel().caption(), "Enabled");

    tcpBlocker.reset();
    udpBlocker.reset();
    EXPECT_TRUE(pumpUntil([&] { return busyLabel().caption() == "Enabled"; }, 2s));
    EXPECT_TRUE(frameFlows(busyIsTcp(), 5));
    EXPECT_TRUE(frameFlows(!busyIsTcp(), 6));
    EXPECT_EQ(boxes.size(), 1u);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string line = ": Could not bind socket.";
    const auto first = printed.find(line);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(line, first + 1), std::string::npos) << "one line per start, none per retry:\n" << printed;
}

INSTANTIATE_TEST_SUITE_P(Port, BusyPortAtStart, testing::Values(Busy::Tcp, Busy::Udp),
                         [](const auto& info) { return info.param == Busy::Tcp ? std::string("Tcp") : std::string("Udp"); });

}  // namespace
