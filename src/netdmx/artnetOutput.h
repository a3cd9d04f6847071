// What the Art-Net output sends in each pass of the network output: ArtDmx of the universes that
// are due, to the nodes that discovery found (or to the addresses given, or to the subnet's
// broadcast address); an ArtPoll every 3 s; and the bridge's own ArtPollReply to every poll.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "netdmx/artnetPacket.h"
#include "netdmx/levels.h"
#include "netdmx/nodeTable.h"
#include "netdmx/sendSchedule.h"
#include "netdmx/transmit.h"

namespace netdmx {

struct ArtnetSetup {
    std::array<std::uint16_t, 2> portAddresses{0, 1};  // of universe 1 and universe 2
    std::vector<Ipv4> unicast;  // these nodes only, no discovery
    bool broadcast = false;     // the subnet's broadcast address, no discovery
    std::uint16_t firmwareVersion = 0;  // our ArtPollReply's VersInfo
};

// Owned by the network output's thread.
class ArtnetOutput {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const std::string& line)>;  // for the log and standard error
    static constexpr Clock::duration PollInterval = std::chrono::seconds(3);
    // An answer to a broadcast poll leaves within MaxReplyDelay of it. It goes out in the first
    // pass at or after its time, up to a pass period later, so that time is drawn from the first
    // MaxReplyDelay - PassPeriod.
    static constexpr Clock::duration MaxReplyDelay = std::chrono::seconds(1);
    static constexpr std::size_t MaxPendingReplies = 256;

    // `address` and `netmask` are the interface's. `listening`: the output has Art-Net's port,
    // so it hears polls and replies; without it there is no discovery and no poll is answered.
    ArtnetOutput(ArtnetSetup setup, Ipv4 address, Ipv4 netmask, bool listening, Report report);

    // Finds the nodes from ArtPoll replies. False when the nodes are given or broadcast is asked for.
    bool discovers() const { return discovers_; }

    // A datagram that arrived at `now` from source:port, sent to `destination`.
    void received(std::span<const std::uint8_t> bytes, Ipv4 source, int sourcePort, Ipv4 destination,
                  Clock::time_point now);
    void pass(const std::array<Levels, 2>& levels, Clock::time_point now, const Transmit& transmit);

private:
    std::vector<Ipv4> destinations(std::size_t universe) const;
    void note(const std::vector<ArtNodeEvent>& events);

    const ArtnetSetup setup_;
    const Ipv4 address_;
    const Ipv4 netmask_;
    const Ipv4 broadcast_;  // the subnet's directed broadcast address
    const bool listening_;
    const bool discovers_;
    const Report report_;
    ArtNodeTable nodes_;
    std::array<SendSchedule, 2> schedules_;
    std::array<std::uint8_t, 2> sequences_{};
    std::optional<Clock::time_point> nextPoll_;
    std::map<Ipv4, Clock::time_point> pendingReplies_;  // poller, when our reply is due
    std::uint32_t repliesSent_ = 0;
    std::minstd_rand random_;
};

}  // namespace netdmx
