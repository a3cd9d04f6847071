// What a receiver at the node side of the test network hears of the bridge's network DMX: the
// data packets of sACN or Art-Net, each with the time the kernel stamped on it as it arrived, so
// that how late the benchmark reads a datagram does not count. Linux: the socket is made in the
// node's network namespace (tests/netdmx/support).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class DmxProtocol { Sacn, Artnet };

// The UDP port the protocol's data goes to: 5568 for sACN, 6454 for Art-Net.
std::uint16_t DmxPort(DmxProtocol protocol);

struct DmxData {
    int universe = 0;        // 0: the bridge's universe 1, 1: its universe 2
    int firstLevel = 0;      // channel 1
};

// The universe and channel 1 of a data packet of `protocol` whose universe (sACN) or
// Port-Address (Art-Net) is one of `numbers`; nothing for any other datagram and for sACN's
// Stream_Terminated packets. sACN's levels start at offset 126, ArtDmx's at 18.
std::optional<DmxData> ParseDmxData(DmxProtocol protocol, const std::array<std::uint16_t, 2>& numbers,
                                    std::span<const std::uint8_t> bytes);

struct DmxArrival {
    DmxData data;
    std::chrono::system_clock::time_point at;  // the kernel's stamp
};

// Packets a second of each universe, averaged over both, from the first to the last arrival
// within [from, to].
double packetsPerUniverseSecond(const std::vector<DmxArrival>& arrivals, std::chrono::system_clock::time_point from,
                                std::chrono::system_clock::time_point to);

// The moment `at` of the steady clock on the clock of the kernel's stamps.
std::chrono::system_clock::time_point OnStampClock(std::chrono::steady_clock::time_point at);

class DmxReceiver {
public:
    DmxReceiver(DmxProtocol protocol, std::array<std::uint16_t, 2> numbers) : protocol_(protocol), numbers_(numbers) {}
    ~DmxReceiver();
    DmxReceiver(const DmxReceiver&) = delete;
    DmxReceiver& operator=(const DmxReceiver&) = delete;

    // Binds the protocol's port on every address of namespace `ns`, with a buffer for minutes of
    // both universes.
    bool open(const std::string& ns, std::string& error);

    // The data packets that arrived since the last call, oldest first; waits at most `wait` for
    // the first datagram when none is there.
    std::vector<DmxArrival> take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The later stamp of the first packets of both universes with channel 1 at `level`; nothing
    // when they have not both arrived by `deadline`. Packets of other levels are taken and dropped.
    std::optional<std::chrono::system_clock::time_point> bothArrived(int level,
                                                                     std::chrono::steady_clock::time_point deadline);
    // Datagrams the kernel dropped since open() because the buffer was full.
    std::uint32_t dropped() const { return dropped_; }

private:
    DmxProtocol protocol_;
    std::array<std::uint16_t, 2> numbers_;
    int fd_ = -1;
    std::uint32_t dropped_ = 0;
};
