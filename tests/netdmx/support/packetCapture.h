// What arrives at one interface of a test namespace, for the checks olad cannot answer: whether
// an ArtPoll was sent, to which address an ArtDmx went, with which TTL, in which order and when,
// what a program under Wine sent. One capture watches one interface: a test of two networks
// starts one on each. A packet
// socket on the interface sees every IPv4 UDP datagram the interface receives, unicast,
// broadcast or multicast, whatever its port, group or destination, without taking it from the
// socket it is meant for (olad's, beside it): a UDP socket bound beside olad would share its
// unicast datagrams with olad and could not tell a broadcast from a unicast without more options.
// It needs no helper process or capture tool; the datagrams wait in the socket's buffer
// (16 MB, thousands of datagrams: many seconds of both outputs) until take() reads them, each
// with the time the kernel stamped on it as it arrived, so that how late the test reads it does
// not count.
// Frames this host sends out of the interface are not seen (they reach only sockets that ask for
// every protocol).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netdmxTest {

struct Datagram {
    std::string source;  // dotted IPv4 addresses
    std::uint16_t sourcePort = 0;
    std::string destination;
    std::uint16_t destinationPort = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t ttl = 0;  // the IP header's time to live, as it arrived
    std::chrono::system_clock::time_point arrivedAt;  // the kernel's stamp
};

class PacketCapture {
public:
    PacketCapture() = default;
    ~PacketCapture();
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    // Starts capturing what arrives at `interface` in namespace `ns`.
    bool start(const std::string& ns, const std::string& interface, std::string& error);

    // The UDP datagrams that arrived since the last call, oldest first.
    std::vector<Datagram> take();
    // Waits, at most `timeout`, for a datagram for which `wanted` holds; returns the first one,
    // leaving those after it for the next take(). Those before it are dropped.
    std::optional<Datagram> waitFor(const std::function<bool(const Datagram&)>& wanted,
                                    std::chrono::milliseconds timeout);
    // Takes datagrams until `done` holds for all of them taken so far, or `timeout` has passed,
    // and returns them all.
    std::vector<Datagram> takeUntil(const std::function<bool(const std::vector<Datagram>&)>& done,
                                    std::chrono::milliseconds timeout);
    // Datagrams the kernel dropped because the buffer was full since start (then take() missed some).
    unsigned dropped();

private:
    int fd_ = -1;
    std::vector<Datagram> pending_;  // read by waitFor(), after the one it returned
    unsigned dropped_ = 0;
};

// A datagram to `port` (Art-Net 6454, sACN 5568).
inline std::function<bool(const Datagram&)> toPort(std::uint16_t port)
{
    return [port](const Datagram& datagram) { return datagram.destinationPort == port; };
}

}  // namespace netdmxTest
