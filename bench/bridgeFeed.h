// Feeds frames to the running program as the show player does, over TCP or UDP, and takes
// its acknowledgements. One thread per feed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "senderLink.h"
#include "senderOptions.h"

class BridgeFeed {
public:
    explicit BridgeFeed(sender::Protocol protocol) : protocol_(protocol) {}

    // Connects to port 20000, or binds the acknowledgement port 20002 for UDP.
    bool open(std::string& error);

    // Sends the 1024 channel levels as one frame. TCP waits for its acknowledgement; UDP takes
    // whatever acknowledgements have arrived so far. False with the reason on a failure.
    bool send(std::span<const std::uint8_t> channels, std::string& error);

private:
    sender::Protocol protocol_;
    sender::TcpLink tcp_;
    sender::UdpLink udp_;
    std::int64_t lastStamp_ = 0;
};
