#include "intake/tcpMessage.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include <gtest/gtest.h>

namespace {

// A receive that hands out the scripted pieces one per call (each cut to what is asked for),
// then reports the peer closed; it records the time limit of every call.
struct ScriptedPeer {
    std::deque<std::vector<std::uint8_t>> pieces;
    std::vector<int> timeouts;
    int calls = 0;

    TcpReceive receive()
    {
        return [this](void* buffer, int count, int timeoutMs) {
            ++calls;
            timeouts.push_back(timeoutMs);
            if (pieces.empty())
                return 0;
            auto& piece = pieces.front();
            const int n = std::min<int>(count, static_cast<int>(piece.size()));
            std::memcpy(buffer, piece.data(), static_cast<std::size_t>(n));
            piece.erase(piece.begin(), piece.begin() + n);
            if (piece.empty())
                pieces.pop_front();
            return n;
        };
    }
};

std::vector<std::uint8_t> lengthBytes(std::uint32_t n)
{
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

TEST(ReadTcpMessage, CollectsLengthAndFrameAcrossPieces)
{
    ScriptedPeer peer;
    std::vector<std::uint8_t> frame(1025);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    auto length = lengthBytes(1025);
    peer.pieces = {{length[0]}, {length[1], length[2]}, {length[3], frame[0]},
                   {frame.begin() + 1, frame.begin() + 600}, {frame.begin() + 600, frame.end()}};
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(ReadTcpMessage(peer.receive(), 1052, got));
    EXPECT_EQ(got, frame);
    // The wait for a message has no limit; the rest of it is bounded.
    EXPECT_EQ(peer.timeouts.front(), -1);
    for (std::size_t i = 1; i < peer.timeouts.size(); ++i) {
        EXPECT_GT(peer.timeouts[i], 0);
        EXPECT_LE(peer.timeouts[i], TcpMessageTimeLimitMs);
    }
}

TEST(ReadTcpMessage, RefusesLengthsOutsideOneToTheLimitWithoutReadingTheFrame)
{
    const std::uint32_t lengths[] = {0, 0x80000000u, 0xFFFFFFFFu, 1053, 0x7FFFFFFF};
    for (std::uint32_t n : lengths) {
        ScriptedPeer peer;
        peer.pieces = {lengthBytes(n), std::vector<std::uint8_t>(64, 1)};
        std::vector<std::uint8_t> got;
        EXPECT_FALSE(ReadTcpMessage(peer.receive(), 1052, got)) << n;
        EXPECT_TRUE(got.empty()) << n;
        EXPECT_EQ(peer.calls, 1) << n;
    }
}

TEST(ReadTcpMessage, AcceptsTheLargestLengthThatFits)
{
    ScriptedPeer peer;
    peer.pieces = {lengthBytes(1052), std::vector<std::uint8_t>(1052, 9)};
    std::vector<std::uint8_t> got;
    EXPECT_TRUE(ReadTcpMessage(peer.receive(), 1052, got));
    EXPECT_EQ(got.size(), 1052u);
}

TEST(ReadTcpMessage, EndsWhenThePeerClosesOrFailsMidMessage)
{
    struct Case {
        const char* name;
        std::deque<std::vector<std::uint8_t>> pieces;
        int endResult;  // what the receive returns once the pieces are used up
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"part of the length", {{5, 0}}, 0},
        {"part of the frame", {lengthBytes(10), {1, 2, 3}}, 0},
        {"error in the frame", {lengthBytes(10), {1, 2, 3}}, -1},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer;
        peer.pieces = c.pieces;
        const int endResult = c.endResult;
        auto scripted = peer.receive();
        TcpReceive receive = [&](void* b, int n, int t) {
            const int got = scripted(b, n, t);
            return got == 0 ? endResult : got;
        };
        std::vector<std::uint8_t> got;
        EXPECT_FALSE(ReadTcpMessage(receive, 1052, got)) << c.name;
    }
}

}  // namespace
