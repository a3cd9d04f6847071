#include "soak.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "frameMessage.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

namespace soak {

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

long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

bool sendAcknowledged(loopback::TcpPeer& peer, const Bytes& frame, int timeoutMs)
{
    return peer.send(sender::tcpMessage(frame)) && peer.receiveByte(timeoutMs) == frame.back();
}

Peers::Peers(Ports ports) : ports_(ports), acknowledgements_(ports.reply)
{
    for (std::uint8_t source = 1; source <= 4; ++source)
        threads_.emplace_back([&, source] {
            while (!stop_) {
                loopback::TcpPeer peer(ports_.tcp, ConnectTimeoutMs);
                for (std::uint32_t number = 0; !stop_ && peer.connected(); ++number) {
                    ++counts_.tcpSent;
                    if (!sendAcknowledged(peer, numberedFrame(source, number)))
                        break;
                    ++counts_.tcpAcknowledged;
                }
            }
        });
    threads_.emplace_back([&] {
        loopback::UdpPeer peer;
        std::int64_t stamp = StampBaseline(sys::localNow()) + 3600000;
        for (std::uint32_t number = 0; !stop_; ++number) {
            peer.sendTo(ports_.udp, sender::udpDatagram(numberedFrame(5, number), ++stamp));
            ++counts_.udpSent;
            std::this_thread::sleep_for(200us);
        }
    });
    threads_.emplace_back([&] {
        while (!stop_)
            if (const auto ack = acknowledgements_.receive(100); ack && ack->bytes.size() == 8)
                ++counts_.udpAcknowledged;
    });
    // Garbage lengths and bytes; closes in the middle of a frame.
    threads_.emplace_back([&] {
        std::minstd_rand random(1);
        const Bytes closedMidFrame = sender::tcpMessage(numberedFrame(9, 0));
        while (!stop_) {
            loopback::TcpPeer peer(ports_.tcp, ConnectTimeoutMs);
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
                loopback::TcpPeer peer(ports_.tcp, ConnectTimeoutMs);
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
                burst.push_back(std::make_unique<loopback::TcpPeer>(ports_.tcp, ConnectTimeoutMs));
                ++counts_.hostileConnections;
            }
            std::this_thread::sleep_for(100ms);
            burst.clear();
            std::this_thread::sleep_for(400ms);
        }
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
            peer.sendTo(ports_.udp, datagram);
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
    std::printf("  TCP frames sent / acknowledged            %ld / %ld (4 senders)\n", counts_.tcpSent.load(),
                counts_.tcpAcknowledged.load());
    std::printf("  UDP frames sent / acknowledged            %ld / %ld\n", counts_.udpSent.load(),
                counts_.udpAcknowledged.load());
    std::printf("  hostile TCP connections tried              %ld\n", counts_.hostileConnections.load());
    std::printf("  hostile UDP datagrams sent                 %ld\n", counts_.hostileDatagrams.load());
}

}  // namespace soak
