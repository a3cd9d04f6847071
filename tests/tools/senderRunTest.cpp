// The frame sender against loopback peers that answer well, wrongly or not at all.
#include <gtest/gtest.h>

#include <sstream>

#include "frameMessage.h"
#include "loopbackPeers.h"
#include "senderRun.h"
#include "stamp.h"

using namespace sender;
using peers::TcpPeer;
using peers::UdpPeer;

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result run(const SenderOptions& options)
{
    std::ostringstream out, err;
    const std::atomic<bool> stop{false};
    const int code = runSender(options, out, err, stop);
    return {code, out.str(), err.str()};
}

SenderOptions tcpTo(int port)
{
    SenderOptions options;
    options.port = port;
    options.rate = 0;
    options.timeoutMs = 5000;
    return options;
}

SenderOptions udpTo(int port, int ackPort)
{
    SenderOptions options = tcpTo(port);
    options.protocol = Protocol::Udp;
    options.ackPort = ackPort;
    return options;
}

bool checksumHolds(const std::vector<std::uint8_t>& frame)
{
    const std::vector<std::uint8_t> channels(frame.begin(), frame.end() - 1);
    return finishFrame(channels, false).back() == frame.back();
}

std::int64_t stampOfDatagram(const std::vector<std::uint8_t>& datagram)
{
    std::int64_t stamp = 0;
    readAckStamp(std::vector<std::uint8_t>(datagram.end() - 8, datagram.end()), stamp);
    return stamp;
}

}  // namespace

TEST(SenderRunTcp, AllFramesAcknowledgedExitsZeroWithSummary)
{
    TcpPeer peer(TcpPeer::Reply::Echo);
    SenderOptions options = tcpTo(peer.port());
    options.count = 200;
    options.pattern.kind = FramePattern::Kind::Ramp;
    const Result result = run(options);

    EXPECT_EQ(result.code, ExitOk) << result.err;
    EXPECT_NE(result.out.find("summary: sent 200 acknowledged 200 lost 0 wrong 0 | round trip ms: median "),
              std::string::npos)
        << result.out;
    const auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 200u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size(), 1025u);
        EXPECT_TRUE(checksumHolds(frames[i]));
        EXPECT_EQ(frames[i][0], std::uint8_t(i));
    }
}

TEST(SenderRunTcp, WrongChecksumOnRequest)
{
    TcpPeer peer(TcpPeer::Reply::Echo);
    SenderOptions options = tcpTo(peer.port());
    options.count = 3;
    options.wrongChecksum = true;
    EXPECT_EQ(run(options).code, ExitOk);  // acknowledged all the same
    const auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames)
        EXPECT_FALSE(checksumHolds(frame));
}

TEST(SenderRunTcp, WrongAcknowledgementIsCountedAndReported)
{
    TcpPeer peer(TcpPeer::Reply::WrongByte);
    SenderOptions options = tcpTo(peer.port());
    options.count = 8;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitWrongAck);
    EXPECT_NE(result.out.find("sent 8 acknowledged 0 lost 0 wrong 8"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("wrong acknowledgement for frame 1: expected 0x"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("further wrong acknowledgements are only counted"), std::string::npos);
}

TEST(SenderRunTcp, RefusedConnection)
{
    const Result result = run(tcpTo(peers::closedTcpPort()));
    EXPECT_EQ(result.code, ExitRefused);
    EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(SenderRunTcp, MissingAcknowledgementTimesOut)
{
    TcpPeer peer(TcpPeer::Reply::Silent);
    SenderOptions options = tcpTo(peer.port());
    options.count = 5;
    options.timeoutMs = 300;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitTimeout);
    EXPECT_NE(result.err.find("no acknowledgement for frame 1 within 300 ms"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("summary: sent 1 acknowledged 0 lost 1 wrong 0\n"), std::string::npos)
        << "no round trip figures without a round trip:\n" << result.out;
    EXPECT_NE(result.err.find("nothing was acknowledged; check that 127.0.0.1:" +
                              std::to_string(peer.port()) + " is the bridge's TCP port (20000)"),
              std::string::npos)
        << result.err;
}

TEST(SenderRunTcp, ConnectionClosedByTheBridge)
{
    TcpPeer peer(TcpPeer::Reply::CloseAfterTwo);
    SenderOptions options = tcpTo(peer.port());
    options.count = 10;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitClosed);
    EXPECT_NE(result.err.find("closed the connection after 2 frames"), std::string::npos) << result.err;
}

TEST(SenderRunTcp, PacedRateWithLinesEachSecond)
{
    TcpPeer peer(TcpPeer::Reply::Echo);
    SenderOptions options = tcpTo(peer.port());
    options.rate = 40;
    options.duration = 1.6;
    options.everySecond = true;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitOk) << result.err;
    EXPECT_NE(result.out.find("1 s: sent "), std::string::npos) << result.out;
    // Paced, not as fast as the peer answers: frame i leaves at i/40 s, so at most 65 in 1.6 s.
    EXPECT_LE(peer.frames().size(), 65u);
}

TEST(SenderRunUdp, AllFramesAcknowledgedWithRisingLocalStamps)
{
    const int ackPort = peers::freeUdpPort();
    UdpPeer peer(UdpPeer::Reply::Echo, ackPort);
    SenderOptions options = udpTo(peer.port(), ackPort);
    options.count = 300;
    options.pattern.kind = FramePattern::Kind::All;
    options.pattern.level = 9;
    const std::int64_t before = localStampNow();
    const Result result = run(options);

    EXPECT_EQ(result.code, ExitOk) << result.err;
    EXPECT_NE(result.out.find("summary: sent 300 acknowledged 300 lost 0 wrong 0"), std::string::npos)
        << result.out;
    const auto datagrams = peer.datagrams();
    ASSERT_EQ(datagrams.size(), 300u);
    std::int64_t previous = before - 1;
    for (const auto& datagram : datagrams) {
        ASSERT_EQ(datagram.size(), 1033u);
        EXPECT_EQ(datagram[0], 9);
        const std::vector<std::uint8_t> frame(datagram.begin(), datagram.end() - 8);
        EXPECT_TRUE(checksumHolds(frame));
        EXPECT_GT(stampOfDatagram(datagram), previous);
        previous = stampOfDatagram(datagram);
    }
}

TEST(SenderRunUdp, PacedDatagramsDoNotWaitForEachAcknowledgement)
{
    const int ackPort = peers::freeUdpPort();
    UdpPeer peer(UdpPeer::Reply::Echo, ackPort);
    SenderOptions options = udpTo(peer.port(), ackPort);
    options.rate = 200;
    options.count = 50;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitOk) << result.err;
    EXPECT_NE(result.out.find("sent 50 acknowledged 50 lost 0 wrong 0"), std::string::npos) << result.out;
}

TEST(SenderRunUdp, UnansweredDatagramsCountAsLost)
{
    const int ackPort = peers::freeUdpPort();
    UdpPeer peer(UdpPeer::Reply::DropEveryOther, ackPort);
    SenderOptions options = udpTo(peer.port(), ackPort);
    options.count = 6;
    options.timeoutMs = 200;
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitTimeout);
    EXPECT_NE(result.out.find("sent 6 acknowledged 3 lost 3 wrong 0"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("3 of 6 frames not acknowledged within 200 ms"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("| round trip ms: median "), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("nothing was acknowledged"), std::string::npos) << result.err;
}

// The usual first mistake against a real bridge: acknowledgements awaited on a port it does
// not send them to. The peer answers every datagram, to a port nobody listens on.
TEST(SenderRunUdp, NothingAcknowledgedSaysWhatToCheckAndShowsNoRoundTrip)
{
    const int peerAckPort = peers::freeUdpPort();
    UdpPeer peer(UdpPeer::Reply::Echo, peerAckPort);
    SenderOptions options = udpTo(peer.port(), peers::freeUdpPort());
    ASSERT_NE(options.ackPort, peerAckPort);
    options.count = 3;
    options.rate = 100;
    options.timeoutMs = 200;
    const Result result = run(options);

    EXPECT_EQ(result.code, ExitTimeout);
    EXPECT_EQ(peer.datagrams().size(), 3u);
    EXPECT_NE(result.out.find("summary: sent 3 acknowledged 0 lost 3 wrong 0\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("round trip"), std::string::npos) << result.out;
    for (const std::string& hint :
         {"nothing was acknowledged; check that 127.0.0.1:" + std::to_string(peer.port()) +
              " is the bridge's UDP port (20001)",
          "reach UDP port " + std::to_string(options.ackPort) +
              " here (the bridge always sends them to 20002",
          std::string("stamps behind the bridge's start time"),
          std::string("an earlier, faster run")})
        EXPECT_NE(result.err.find(hint), std::string::npos) << hint << "\n" << result.err;
}

TEST(SenderRunUdp, AcknowledgementsThatMatchNoStampAreWrong)
{
    for (const auto reply : {UdpPeer::Reply::WrongStamp, UdpPeer::Reply::ShortAck}) {
        const int ackPort = peers::freeUdpPort();
        UdpPeer peer(reply, ackPort);
        SenderOptions options = udpTo(peer.port(), ackPort);
        options.count = 2;
        options.timeoutMs = 200;
        const Result result = run(options);
        EXPECT_EQ(result.code, ExitWrongAck);
        EXPECT_NE(result.out.find("sent 2 acknowledged 0 lost 2 wrong 2"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("wrong acknowledgement: "), std::string::npos) << result.err;
    }
}

TEST(SenderRunUdp, AcknowledgementPortTaken)
{
    UdpPeer holder(UdpPeer::Reply::Echo, peers::freeUdpPort());  // holds a port of its own...
    SenderOptions options = udpTo(peers::freeUdpPort(), holder.port());  // ...that we ask for
    const Result result = run(options);
    EXPECT_EQ(result.code, ExitRefused);
    EXPECT_NE(result.err.find("cannot receive acknowledgements on UDP port " +
                              std::to_string(holder.port())),
              std::string::npos)
        << result.err;
}
