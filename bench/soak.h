// What both hostile-peer soaks share (hostileSoak, hostileSoakWine): the peers, the frames they
// send, and a process's resident memory.
// The peers run on loopback, each on a thread of its own: four
// well-behaved TCP senders and one well-behaved UDP sender at full speed, together with garbage
// lengths and bytes, peers that stall in the middle of a message or close in the middle of a
// frame, bursts of short-lived connections and a flood of datagrams of random sizes and stale
// stamps.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "../tests/support/loopbackPeer.h"

namespace soak {

using Bytes = std::vector<std::uint8_t>;

struct Ports {
    int tcp;    // the bridge's TCP frame port
    int udp;    // its UDP frame port
    int reply;  // where it acknowledges datagrams
};

struct Counts {
    std::atomic<long> tcpSent{0}, tcpAcknowledged{0}, udpSent{0}, udpAcknowledged{0};
    std::atomic<long> hostileConnections{0}, hostileDatagrams{0};
};

// A frame whose levels tell its sender and number apart.
Bytes numberedFrame(std::uint8_t source, std::uint32_t number);

// The resident memory of a Linux process (under Wine, the Windows program with Wine's own part);
// -1 when it cannot be read.
long residentKiB(int pid);

// Sends a frame over TCP and waits for its acknowledgement.
bool sendAcknowledged(loopback::TcpPeer& peer, const Bytes& frame, int timeoutMs = 5000);

class Peers {
public:
    explicit Peers(Ports ports);  // starts every peer
    ~Peers();                     // stops them
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    void stop();  // stops every peer and waits for it
    const Counts& counts() const { return counts_; }
    void printCounts() const;

private:
    // Set up before the peers start; the peers share counts_ and stop_ (atomics), and only the
    // acknowledgement reader uses acknowledgements_.
    Ports ports_;
    loopback::UdpPeer acknowledgements_;  // the well-behaved UDP sender's reply port
    Counts counts_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;  // the owner's
};

}  // namespace soak
