// The network output on the loopback interface, as its tests drive it: what it says, the setups
// and levels they hand it, and sockets of their own on Art-Net's port as other programs or nodes.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "artnetReplyBytes.h"
#include "dottedQuad.h"
#include "netdmx/networkOutput.h"
#include "platform/net/datagram.h"

namespace loopbackOutput {

using netdmx::Levels;
using netdmx::NetworkOutput;
using netdmx::NetworkSetup;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Channels = std::array<std::uint8_t, 2 * netdmx::UniverseSize>;

constexpr netdmx::Ipv4 Loopback = address(127, 0, 0, 1);

// The lines the output says, from its thread.
class Said {
public:
    NetworkOutput::Say say()
    {
        return [this](const std::string& line, bool alsoLog) {
            std::lock_guard held(lock_);
            lines_.emplace_back(line, alsoLog);
            changed_.notify_all();
        };
    }
    // Waits up to 5 s for `count` lines; all the lines said so far.
    std::vector<std::pair<std::string, bool>> atLeast(std::size_t count)
    {
        std::unique_lock held(lock_);
        changed_.wait_for(held, 5s, [&] { return lines_.size() >= count; });
        return lines_;
    }
    // Waits up to `limit` for a line that `wanted` takes; how many such lines there are then.
    template <typename Wanted>
    std::size_t waitFor(Wanted wanted, Clock::duration limit = 5s)
    {
        const auto count = [&] {
            return std::ranges::count_if(lines_, [&](const auto& line) { return wanted(line.first); });
        };
        std::unique_lock held(lock_);
        changed_.wait_for(held, limit, [&] { return count() > 0; });
        return static_cast<std::size_t>(count());
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, bool>> lines_;
};

inline netdmx::SacnSetup sacnTo(std::vector<netdmx::Ipv4> unicast)
{
    netdmx::SacnSetup sacn;
    sacn.unicast = std::move(unicast);
    sacn.sourceName = "Network output test";
    return sacn;
}

inline NetworkSetup onLoopback(std::optional<netdmx::SacnSetup> sacn, std::optional<netdmx::ArtnetSetup> artnet = {})
{
    NetworkSetup setup;
    setup.sacn = std::move(sacn);
    setup.artnet = std::move(artnet);
    setup.interface = "127.0.0.1";
    return setup;
}

inline Channels channelsOf(int version)
{
    Channels channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(version));
    return channels;
}

// A socket of the test's on Art-Net's port, as another program or a node has it.
class ArtnetPeer {
public:
    explicit ArtnetPeer(netdmx::Ipv4 address, int port = netdmx::ArtNetPort)
    {
        net::DatagramSocket::Settings settings;
        settings.localAddress = address;
        settings.localPort = port;
        settings.shareAddress = true;
        settings.broadcast = true;
        settings.receiveBuffer = 1 << 20;
        std::string error;
        bound_ = socket_.open(settings, error);
    }
    bool bound() const { return bound_; }
    void send(netdmx::Ipv4 to, std::span<const std::uint8_t> bytes)
    {
        std::string error;
        socket_.sendTo(to, netdmx::ArtNetPort, bytes.data(), bytes.size(), error);
    }
    // What has arrived, by OpCode, without waiting.
    std::map<std::uint16_t, int> drain()
    {
        std::map<std::uint16_t, int> counts;
        std::array<std::uint8_t, 1024> buffer;
        while (const auto received = socket_.receive(buffer.data(), buffer.size()))
            if (const auto opCode = netdmx::ArtOpCode(std::span(buffer.data(), received->size)))
                ++counts[*opCode];
        return counts;
    }

private:
    net::DatagramSocket socket_;
    bool bound_ = false;
};

// A sender of the test's on loopback: another sACN source or Art-Net controller.
class OtherSender {
public:
    explicit OtherSender(netdmx::Ipv4 from)
    {
        net::DatagramSocket::Settings settings;
        settings.localAddress = from;
        settings.multicastInterface = from;
        std::string error;
        open_ = socket_.open(settings, error);
    }
    bool open() const { return open_; }
    void send(netdmx::Ipv4 to, int port, std::span<const std::uint8_t> bytes)
    {
        std::string error;
        socket_.sendTo(to, port, bytes.data(), bytes.size(), error);
    }

private:
    net::DatagramSocket socket_;
    bool open_ = false;
};

inline Bytes replyOutputting(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t portAddress)
{
    return ReplyBytes()
        .ip(a, b, c, d)
        .switches(static_cast<std::uint8_t>(portAddress >> 8), static_cast<std::uint8_t>(portAddress >> 4 & 0x0F))
        .shortName({'P', 'e', 'e', 'r', 0})
        .ports(1, {{0x80, static_cast<std::uint8_t>(portAddress & 0x0F)}})
        .bytes;
}

}  // namespace loopbackOutput
