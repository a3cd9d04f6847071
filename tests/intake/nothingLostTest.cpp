// Under concurrent TCP and UDP load, the frame stored last before a tick is the one that tick
// makes current. Every frame carries its source and number in its channel bytes. Right after
// each tick the test looks into the store: when nothing has been stored since the tick (InputCount
// still 0), InputBuffer still holds the last frame stored before it, and the current frame must
// be that one. Ticks after which a TCP frame slipped in before the look are left undecided. And
// no tick ever makes an older frame of a source current than an earlier tick did.
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "intake/udpStamp.h"
#include "receiverFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t UdpSource = 9;

// Channel bytes derived from source and number throughout, so a mixed or torn frame shows.
Bytes numberedFrame(std::uint8_t source, std::uint32_t number)
{
    Bytes channels(1024);
    channels[0] = source;
    std::memcpy(&channels[1], &number, sizeof number);
    for (std::size_t i = 5; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(number * 7 + i * source);
    channels.push_back(FrameSum(channels.data(), channels.size()));
    return channels;
}

class NothingLost : public ReceiverTest {};

TEST_F(NothingLost, TheFrameStoredLastBeforeATickIsTheOneThatTickTakes)
{
    start();
    ASSERT_TRUE(tcp.fTCPServer.active());
    ASSERT_TRUE(udp.fUDPServer.active());
    const std::int64_t firstStamp = udp.TimeLines.LastStamp(Loopback) + 1;

    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};
    auto tcpSender = [&](std::uint8_t source) {
        loopback::TcpPeer peer(tcpPort);
        std::minstd_rand pause(source);
        for (std::uint32_t number = 0; !stop && peer.connected(); ++number) {
            const Bytes frame = numberedFrame(source, number);
            Bytes message = {0x01, 0x04, 0, 0};  // length 1025
            message.resize(4 + 1025);
            std::memcpy(message.data() + 4, frame.data(), 1025);
            if (!peer.send(message) || !peer.receiveByte())
                break;
            ++acknowledged;
            std::this_thread::sleep_for(std::chrono::microseconds(pause() % 2000));
        }
    };
    auto udpSender = [&] {
        loopback::UdpPeer peer;
        for (std::uint32_t number = 0; !stop; ++number) {
            Bytes datagram = numberedFrame(UdpSource, number);
            const std::int64_t stamp = firstStamp + number;
            for (std::size_t i = 0; i < StampBytes; ++i)
                datagram.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(stamp) >> (8 * i)));
            peer.sendTo(udpPort, datagram);
            std::this_thread::sleep_for(500us);
        }
    };
    std::vector<std::thread> senders;
    for (std::uint8_t source = 1; source <= 3; ++source)
        senders.emplace_back(tcpSender, source);
    senders.emplace_back(udpSender);

    // Half of the ticks come right after the GUI thread has handled the datagrams waiting for
    // it, the other half after a pause in which only TCP frames arrive.
    int decidedFromTcp = 0;
    int decidedFromUdp = 0;
    int wrong = 0;
    std::uint32_t newestTaken[UdpSource + 1] = {};
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    for (int tick = 0; (decidedFromTcp < 200 || decidedFromUdp < 200) && wrong == 0
                       && std::chrono::steady_clock::now() < giveUp;
         ++tick) {
        if (tick % 2 == 0)
            ui::Application::instance().processEvents();
        else
            std::this_thread::sleep_for(1ms);
        store.TakeFrame();
        // Whatever a tick takes, a source's frames become current in the order they were sent.
        const std::uint8_t* DmxFrame = store.DmxFrame;
        if (DmxFrame[0] != 0) {
            std::uint32_t taken = 0;
            std::memcpy(&taken, &DmxFrame[1], sizeof taken);
            if (taken < newestTaken[DmxFrame[0]])
                ++wrong;
            newestTaken[DmxFrame[0]] = taken;
        }
        std::lock_guard lock(store.FrameLock);
        const std::uint8_t* InputBuffer = store.InputBuffer;
        if (store.InputCount != 0 || InputBuffer[0] == 0)
            continue;  // a TCP frame came in after the tick, or nothing stored yet: undecided
        std::uint32_t number = 0;
        std::memcpy(&number, &InputBuffer[1], sizeof number);
        const Bytes stored = numberedFrame(InputBuffer[0], number);
        if (!std::equal(stored.begin(), stored.end(), InputBuffer) || std::memcmp(DmxFrame, InputBuffer, 1024) != 0)
            ++wrong;
        else
            ++(InputBuffer[0] == UdpSource ? decidedFromUdp : decidedFromTcp);
    }
    stop = true;
    for (std::thread& t : senders)
        t.join();

    EXPECT_EQ(wrong, 0) << "a tick took another frame than the one stored last before it, or an older one";
    EXPECT_TRUE(decidedFromTcp >= 200 && decidedFromUdp >= 200) << "decided ticks: " << decidedFromTcp << " with a TCP frame, " << decidedFromUdp
                        << " with a UDP frame";
    EXPECT_GT(acknowledged.load(), 0);
}

}  // namespace
