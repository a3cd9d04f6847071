// What each show player has sent, by protocol and address: frames, those with a bad checksum,
// acknowledgements, frames a second and when the last came. The receivers count as frames
// arrive (any thread); the status page reads a copy.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum class FrameProtocol { Tcp, Udp };

struct ShowPlayerCount {
    FrameProtocol protocol = FrameProtocol::Tcp;
    std::string address;
    std::uint64_t frames = 0;
    std::uint64_t badChecksums = 0;
    std::uint64_t acknowledged = 0;
    double framesPerSecond = 0;
    std::chrono::steady_clock::duration lastFrameAge{};
};

class ShowPlayerTally {
public:
    using Clock = std::chrono::steady_clock;
    // Beyond this many addresses the one heard from longest ago is forgotten, so that datagrams
    // from many (or forged) addresses take no more memory.
    static constexpr std::size_t MaxPlayers = 64;

    // A whole message or a fresh datagram from `address`; `checksumGood`: its last byte is the
    // sum of those before it. Any thread.
    void received(FrameProtocol protocol, const std::string& address, bool checksumGood, Clock::time_point now);
    // Its acknowledgement went out. Any thread.
    void acknowledged(FrameProtocol protocol, const std::string& address, Clock::time_point now);
    // Every show player heard from, by protocol and address. Any thread.
    std::vector<ShowPlayerCount> counts(Clock::time_point now) const;

private:
    struct Player {
        std::uint64_t frames = 0;
        std::uint64_t badChecksums = 0;
        std::uint64_t acknowledged = 0;
        Clock::time_point lastFrame{};
        Clock::time_point lastHeard{};
        // Frames a second: counted over windows of a second or more.
        Clock::time_point windowStart{};
        std::uint64_t windowFrames = 0;
        double rate = 0;
    };
    using Key = std::pair<FrameProtocol, std::string>;
    Player& player(FrameProtocol protocol, const std::string& address, Clock::time_point now);

    mutable std::mutex lock_;  // guards players_
    std::map<Key, Player> players_;
};
