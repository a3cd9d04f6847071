// The network outputs on the loopback interface, as their tests drive them: what they say, the
// settings and levels they hand them, and sockets of their own on Art-Net's port as other
// programs or nodes.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "artnetReplyBytes.h"
#include "dottedQuad.h"
#include "log/reporter.h"
#include "netdmx/artnetProtocol.h"
#include "netdmx/networkCommon.h"
#include "netdmx/networkOutput.h"
#include "netdmx/sacnProtocol.h"
#include "platform/net/datagram.h"

namespace loopbackOutput {

using netdmx::Levels;
using netdmx::NetworkOutput;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Channels = std::array<std::uint8_t, 2 * netdmx::UniverseSize>;

constexpr netdmx::Ipv4 Loopback = address(127, 0, 0, 1);

// The lines the outputs say, from their threads: each with whether it goes to the log too.
class Said : public Reporter {
public:
    void say(const std::string& line, ReportTo to) override
    {
        std::lock_guard held(lock_);
        lines_.emplace_back(line, to != ReportTo::StandardError);
        changed_.notify_all();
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

inline netdmx::SacnSettings sacnTo(std::vector<netdmx::Ipv4> unicast)
{
    netdmx::SacnSettings sacn;
    sacn.unicast = std::move(unicast);
    return sacn;
}

// The outputs a test runs: sACN, Art-Net or both, on these interfaces.
struct OutputsSetup {
    std::optional<netdmx::SacnSettings> sacn;
    std::optional<netdmx::ArtnetSettings> artnet;
    std::vector<std::string> interfaces{"127.0.0.1"};
    bool severalInterfaces = false;
    std::optional<std::chrono::seconds> hold;
};

inline OutputsSetup onLoopback(std::optional<netdmx::SacnSettings> sacn, std::optional<netdmx::ArtnetSettings> artnet = {})
{
    OutputsSetup setup;
    setup.sacn = std::move(sacn);
    setup.artnet = std::move(artnet);
    return setup;
}

// The outputs of a setup, running: one per protocol, with one input for both, as the program
// runs them.
class Outputs {
public:
    Outputs(const OutputsSetup& setup, Reporter& reporter) : common_(setup.hold, reporter)
    {
        const NetworkOutput::Cards cards{setup.interfaces, {}};
        if (setup.sacn)
            sacn_ = std::make_unique<NetworkOutput>(
                std::make_unique<netdmx::SacnProtocol>(*setup.sacn, netdmx::SacnSource{{}, "Network output test"},
                                                       setup.severalInterfaces, reporter),
                cards, common_, reporter);
        if (setup.artnet)
            artnet_ = std::make_unique<NetworkOutput>(
                std::make_unique<netdmx::ArtnetProtocol>(*setup.artnet, 0, setup.severalInterfaces, reporter), cards,
                common_, reporter);
    }
    void handOver(const std::uint8_t* channels)
    {
        const auto now = Clock::now();
        for (NetworkOutput* output : {sacn_.get(), artnet_.get()})
            if (output)
                output->handOver(channels, now);
    }
    void stop()
    {
        for (NetworkOutput* output : {sacn_.get(), artnet_.get()})
            if (output)
                output->stop();
    }
    NetworkOutput& sacn() { return *sacn_; }
    NetworkOutput& artnet() { return *artnet_; }

private:
    netdmx::NetworkCommon common_;
    std::unique_ptr<NetworkOutput> sacn_;
    std::unique_ptr<NetworkOutput> artnet_;
};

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
