// Feeds frames to the running program as the show player does, over TCP or UDP, and takes
// its acknowledgements. One thread per feed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "senderLink.h"
#include "senderOptions.h"

// Where a feed makes its socket: by default on the calling thread, in this process's own
// network. A program in another network namespace is fed through a socket made there, by a
// place that runs `make` on a thread inside that namespace; the socket then serves any thread.
using SocketPlace = std::function<bool(const std::function<void()>& make, std::string& error)>;

class BridgeFeed {
public:
    // To the program at `host`: 127.0.0.1, or one of this PC's other addresses, which is then
    // the feed's own source address too (a show player at another address).
    explicit BridgeFeed(sender::Protocol protocol, SocketPlace place = {}, std::string host = "127.0.0.1")
        : protocol_(protocol), place_(std::move(place)), host_(std::move(host))
    {
    }

    // Connects to port 20000, or binds the acknowledgement port 20002 for UDP.
    bool open(std::string& error);

    // Sends the 1024 channel levels as one frame. TCP waits for its acknowledgement; UDP takes
    // whatever acknowledgements have arrived so far. False with the reason on a failure.
    bool send(std::span<const std::uint8_t> channels, std::string& error);

private:
    bool openHere(std::string& error);

    sender::Protocol protocol_;
    SocketPlace place_;
    std::string host_;
    sender::TcpLink tcp_;
    sender::UdpLink udp_;
    std::int64_t lastStamp_ = 0;
};

// 50 frames a second over TCP on a thread of its own, from construction until stop(), as a show
// sends them: every frame with new levels on all channels, or every frame with the same levels.
class SteadyFeed {
public:
    enum class Levels { Changing, Fixed };

    SteadyFeed(Levels levels, SocketPlace place = {});
    ~SteadyFeed();  // stop()
    SteadyFeed(const SteadyFeed&) = delete;
    SteadyFeed& operator=(const SteadyFeed&) = delete;

    // Ends the feed; false with the reason when it failed meanwhile.
    bool stop(std::string& error);

private:
    std::atomic<bool> stop_{false};
    std::string error_;  // the feeding thread's until it has ended
    std::thread thread_;
};
