// Misbehaving network peers, for the hostile-peer soaks (bench/) and the test that the TCP
// receiver keeps serving new senders under them. They run on loopback, each on a thread of its
// own: well-behaved TCP senders at full speed, together with garbage lengths and bytes, peers that
// close in the middle of a frame, stall in the middle of a message or reset their connection while
// it waits in the backlog, bursts of short-lived connections, and a well-behaved UDP sender
// beside a flood of datagrams of random sizes and stale stamps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "support/loopbackPeer.h"

namespace hostile {

using Bytes = std::vector<std::uint8_t>;

// How long after the mix the receiver's port may take to hold only the steady senders' connections.
// While its backlog was full the receiver dropped handshakes and closes, and the peers' systems
// send them again with a doubling back-off (200 ms at first on loopback): a close sent early in a
// 10 s mix may come again some 13 s after the mix, and only then does that connection end.
constexpr std::chrono::seconds SettleTime{20};

struct Mix {
    int tcpPort;         // the bridge's TCP frame port
    int udpPort;         // its UDP frame port
    int replyPort;       // where it acknowledges datagrams
    int tcpSenders = 4;  // well-behaved TCP senders, each reconnecting when its connection ends
};

struct Counts {
    std::atomic<long> tcpSent{0}, tcpAcknowledged{0}, udpSent{0}, udpAcknowledged{0};
    std::atomic<long> hostileConnections{0}, hostileDatagrams{0};
};

// A frame whose levels tell its sender and number apart.
Bytes numberedFrame(std::uint8_t source, std::uint32_t number);

// Sends a frame over TCP and waits for its acknowledgement.
bool sendAcknowledged(loopback::TcpPeer& peer, const Bytes& frame, int timeoutMs = 5000);

// Well-behaved senders that each keep one connection, as a show player does, and send numbered
// frames one after the other, each after the acknowledgement of the one before.
class SteadySenders {
public:
    SteadySenders(int tcpPort, int count);  // connects them all, then starts sending
    ~SteadySenders();
    SteadySenders(const SteadySenders&) = delete;
    SteadySenders& operator=(const SteadySenders&) = delete;

    bool connected() const;
    void stop();  // stops sending and waits; the connections stay open
    long acknowledged(std::size_t sender) const { return acknowledged_[sender]; }
    long failed(std::size_t sender) const { return failed_[sender]; }  // not acknowledged in time
    std::size_t size() const { return peers_.size(); }
    loopback::TcpPeer& peer(std::size_t sender) { return *peers_[sender]; }

private:
    // Set up before the threads start; each thread uses its own peer and counters, stop_ is shared.
    std::vector<std::unique_ptr<loopback::TcpPeer>> peers_;
    std::unique_ptr<std::atomic<long>[]> acknowledged_, failed_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;  // the owner's
};

class Peers {
public:
    explicit Peers(Mix mix);  // starts every peer
    ~Peers();                 // stops them
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    // Stops every peer and waits for it; each has closed its connections when this returns.
    void stop();
    void printCounts() const;

private:
    void startUdpPeers();

    // Set up before the peers start; the peers share counts_ and stop_ (atomics), and only the
    // acknowledgement reader uses acknowledgements_.
    Mix mix_;
    loopback::UdpPeer acknowledgements_;  // the well-behaved UDP sender's reply port
    Counts counts_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;  // the owner's
};

}  // namespace hostile
