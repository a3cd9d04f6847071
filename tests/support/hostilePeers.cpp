#include "support/hostilePeers.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "frameMessage.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

namespace hostile {

namespace {

using namespace std::chrono_literals;

constexpr int ConnectTimeoutMs = 500;  // while the bridge serves 10 and its backlog is full

}  // namespace

Bytes numberedFrame(std::uint8_t source, std::uint32_t number)
{
    Bytes channels(sender::ChannelCount);
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<std::uint8_t>(number * 13 + i * source);
    return sender::finishFrame(channels, false);
}

bool sendAcknowledged(loopback::TcpPeer& peer, const Bytes& frame, int timeoutMs)
{
    return peer.send(sender::tcpMessage(frame)) && peer.receiveByte(timeoutMs) == frame.back();
}

SteadySenders::SteadySenders(int tcpPort, int count)
    : acknowledged_(std::make_unique<std::atomic<long>[]>(static_cast<std::size_t>(count))),
      failed_(std::make_unique<std::atomic<long>[]>(static_cast<std::size_t>(count)))
{
    for (int i = 0; i < count; ++i)
        peers_.push_back(std::make_unique<loopback::TcpPeer>(tcpPort, 1000));
    for (std::size_t i = 0; i < peers_.size() && connected(); ++i)
        threads_.emplace_back([this, i] {
            const auto source = static_cast<std::uint8_t>(i + 1);
            for (std::uint32_t number = 0; !stop_; ++number)
                ++(sendAcknowledged(*peers_[i], numberedFrame(source, number)) ? acknowledged_[i] : failed_[i]);
        });
}

SteadySenders::~SteadySenders() { stop(); }

bool SteadySenders::connected() const
{
    for (const auto& peer : peers_)
        if (!peer->connected())
            return false;
    return true;
}

void SteadySenders::stop()
{
    stop_ = true;
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

Peers::Peers(Mix mix) : mix_(mix), acknowledgements_(mix.replyPort)
{
    for (int i = 0; i < mix_.tcpSenders; ++i)
        threads_.emplace_back([&, source = static_cast<std::uint8_t>(i + 1)] {
            while (!stop_) {
                loopback::TcpPeer peer(mix_.tcpPort, ConnectTimeoutMs);
                for (std::uint32_t number = 0; !stop_ && peer.connected(); ++number) {
                    ++counts_.tcpSent;
                    if (!sendAcknowledged(peer, numberedFrame(source, number)))
                        break;
                    ++counts_.tcpAcknowledged;
                }
            }
        });
    startUdpPeers();
    // Garbage lengths and bytes; closes in the middle of a frame.
    threads_.emplace_back([&] {
        std::minstd_rand random(1);
        const Bytes closedMidFrame = sender::tcpMessage(numberedFrame(9, 0));
        while (!stop_) {
            loopback::TcpPeer peer(mix_.tcpPort, ConnectTimeoutMs);
            ++counts_.hostileConnections;
            if (!peer.connected())
                continue;
            Bytes junk(random() % 3000);
            for (auto& b : junk)
                b = static_cast<std::uint8_t>(random());
            if (random() % 2)
                junk.assign(closedMidFrame.begin(), closedMidFrame.begin() + 600);
            peer.send(junk);
            peer.closedByPeer(static_cast<int>(random() % 50));
        }
    });
    // Up to 3 peers stalled in the middle of a message, each longer than the time limit.
    for (int i = 0; i < 3; ++i)
        threads_.emplace_back([&] {
            while (!stop_) {
                loopback::TcpPeer peer(mix_.tcpPort, ConnectTimeoutMs);
                ++counts_.hostileConnections;
                if (!peer.connected())
                    continue;
                const Bytes message = sender::tcpMessage(numberedFrame(8, 0));
                peer.send(message.data(), 300);
                peer.closedByPeer(3000);
            }
        });
    // Bursts of 15 short-lived connections.
    threads_.emplace_back([&] {
        while (!stop_) {
            std::vector<std::unique_ptr<loopback::TcpPeer>> burst;
            for (int i = 0; i < 15; ++i) {
                burst.push_back(std::make_unique<loopback::TcpPeer>(mix_.tcpPort, ConnectTimeoutMs));
                ++counts_.hostileConnections;
            }
            std::this_thread::sleep_for(100ms);
            burst.clear();
            std::this_thread::sleep_for(400ms);
        }
    });
    // Resets: connections given up with a reset, most of them while they wait in the backlog.
    for (int i = 0; i < 3; ++i)
        threads_.emplace_back([&] {
            while (!stop_) {
                loopback::TcpPeer peer(mix_.tcpPort, ConnectTimeoutMs);
                ++counts_.hostileConnections;
                peer.reset();
            }
        });
}

void Peers::startUdpPeers()
{
    threads_.emplace_back([&] {
        loopback::UdpPeer peer;
        std::int64_t stamp = StampBaseline(sys::localNow()) + 3600000;
        for (std::uint32_t number = 0; !stop_; ++number) {
            peer.sendTo(mix_.udpPort, sender::udpDatagram(numberedFrame(5, number), ++stamp));
            ++counts_.udpSent;
            std::this_thread::sleep_for(200us);
        }
    });
    threads_.emplace_back([&] {
        while (!stop_)
            if (const auto ack = acknowledgements_.receive(100); ack && ack->bytes.size() == 8)
                ++counts_.udpAcknowledged;
    });
    // UDP flood: random sizes and stale stamps.
    threads_.emplace_back([&] {
        loopback::UdpPeer peer;
        std::minstd_rand random(2);
        while (!stop_) {
            Bytes datagram(random() % 5 == 0 ? random() % 65000 : random() % 1200);
            for (auto& b : datagram)
                b = static_cast<std::uint8_t>(random());
            // Stale stamps only: one far-future stamp would make every later datagram stale, the
            // well-behaved sender's included, until the listener is started again.
            if (datagram.size() >= 8) {
                datagram.resize(datagram.size() - 8);
                datagram = sender::udpDatagram(datagram, static_cast<std::int64_t>(random() % 1000) - 500);
            }
            peer.sendTo(mix_.udpPort, datagram);
            ++counts_.hostileDatagrams;
            std::this_thread::sleep_for(100us);
        }
    });
}

Peers::~Peers() { stop(); }

void Peers::stop()
{
    stop_ = true;
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

void Peers::printCounts() const
{
    std::printf("  TCP frames sent / acknowledged            %ld / %ld (%d senders)\n", counts_.tcpSent.load(),
                counts_.tcpAcknowledged.load(), mix_.tcpSenders);
    std::printf("  UDP frames sent / acknowledged            %ld / %ld\n", counts_.udpSent.load(),
                counts_.udpAcknowledged.load());
    std::printf("  hostile TCP connections tried              %ld\n", counts_.hostileConnections.load());
    std::printf("  hostile UDP datagrams sent                 %ld\n", counts_.hostileDatagrams.load());
}

}  // namespace hostile
