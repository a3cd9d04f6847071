// The TCP receiver under a mix of misbehaving peers at once: afterwards it serves only its
// well-behaved senders, has no connection left half-closed, and takes a new sender at once.
#include <chrono>
#include <thread>

#include "receiverFixture.h"
#include "support/hostilePeers.h"

namespace {

using namespace std::chrono_literals;

class ReceiverUnderHostilePeers : public ReceiverTest {};

TEST_F(ReceiverUnderHostilePeers, ServesOnlyItsSendersAfterwardsAndTakesANewOneAtOnce)
{
    const int replyPort = loopback::freeUdpPort();  // the mix's UDP sender reads its replies there
    start(replyPort);
    ASSERT_TRUE(tcp.fTCPServer.active());

    hostile::SteadySenders senders(tcpPort, 2);
    ASSERT_TRUE(senders.connected());
    {
        hostile::Peers peers({tcpPort, udpPort, replyPort, 0});
        std::this_thread::sleep_for(10s);
    }  // every misbehaving peer has closed or reset its connections
    senders.stop();
    for (std::size_t i = 0; i < senders.size(); ++i) {
        EXPECT_GT(senders.acknowledged(i), 0) << "sender " << i + 1;
        EXPECT_EQ(senders.failed(i), 0) << "sender " << i + 1;
    }

    int served = 0;
    loopback::PortConnections connections;
    const bool settled = pumpUntil(
        [&] {
            served = tcp.fTCPServer.connectionCount();
            connections = loopback::connectionsOnPort(tcpPort);
            return served == 2 && connections.halfClosed == 0;
        },
        hostile::SettleTime);
    EXPECT_TRUE(settled) << served << " connections served, " << connections.established << " established, "
                         << connections.halfClosed << " half-closed";

    // A new sender is taken and acknowledged within a second: connect and reply, 500 ms each.
    loopback::TcpPeer newcomer(tcpPort, 500);
    ASSERT_TRUE(newcomer.connected());
    const Bytes frame = hostile::numberedFrame(7, 1);
    EXPECT_TRUE(hostile::sendAcknowledged(newcomer, frame, 500));
    for (std::size_t i = 0; i < senders.size(); ++i)
        EXPECT_TRUE(hostile::sendAcknowledged(senders.peer(i), frame, 500)) << "sender " << i + 1;
}

}  // namespace
