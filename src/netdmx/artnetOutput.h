// What the Art-Net output sends on one card: whenever the network output's thread wakes, the
// ArtDmx of the universes that are due, by unicast to every node that discovery found (or to the
// addresses given, or to the subnet's broadcast address when asked for), with an ArtSync after
// them when asked for; in its periodic pass an ArtPoll every 2.5 s and the bridge's own
// ArtPollReply to every poll (its own too, as a controller answers), within limits that keep a
// forged poll from making the bridge an amplifier.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "netdmx/artnetPacket.h"
#include "netdmx/artnetSettings.h"
#include "netdmx/givenNodes.h"
#include "netdmx/levels.h"
#include "netdmx/nodeTable.h"
#include "netdmx/sendSchedule.h"
#include "netdmx/transmit.h"

namespace netdmx {

// Owned by the network output's thread.
class ArtnetOutput {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const std::string& line)>;  // for the log and standard error
    // Art-Net 4 asks a controller to poll every 2.5 to 3 s; a pass late by up to a period stays
    // within that.
    static constexpr Clock::duration PollInterval = std::chrono::milliseconds(2500);
    // An answer to a broadcast poll leaves within MaxReplyDelay of it. It goes out in the first
    // pass at or after its time, up to a pass period later, so that time is drawn from the first
    // MaxReplyDelay - PassPeriod.
    static constexpr Clock::duration MaxReplyDelay = std::chrono::seconds(1);
    static constexpr std::size_t MaxPendingReplies = 256;
    // However many polls arrive, forged ones too: at most this many answers a pass, and one a
    // second to each address.
    static constexpr std::size_t MaxRepliesPerPass = 4;
    static constexpr Clock::duration ReplyInterval = std::chrono::seconds(1);

    // `address` and `netmask` are the interface's; `firmwareVersion` goes into our ArtPollReply's
    // VersInfo. `listening`: the output has Art-Net's port, so it hears polls and replies;
    // without it, it neither polls nor answers.
    ArtnetOutput(const ArtnetSettings& settings, std::uint16_t firmwareVersion, Ipv4 address, Ipv4 netmask,
                 bool listening, Report report);

    // Finds the nodes from ArtPoll replies. False when the nodes are given or broadcast is asked for.
    bool discovers() const { return discovers_; }
    // The nodes that discovery keeps, or the nodes given that answer.
    std::vector<ArtNodeSeen> nodesSeen() const { return settings_.unicast.empty() ? nodes_.seen() : givenNodes_.seen(); }
    // The short name of the node found at `address`; empty when discovery has not found it.
    std::string nodeName(Ipv4 address) const { return nodes_.shortName(address); }

    // A datagram that arrived at `now` from `source`, sent to `destination`.
    void received(std::span<const std::uint8_t> bytes, Ipv4 source, Ipv4 destination, Clock::time_point now);
    // The periodic pass, at most once every PassPeriod: the answers and polls that are due, and
    // the nodes that have gone silent. Answers go through `answer`, polls through `transmit`.
    // Returns when it is next due if nothing more arrives: the next poll, answer or node to let
    // go of (time_point::max() without Art-Net's port).
    Clock::time_point pass(Clock::time_point now, const Transmit& transmit, const Transmit& answer);
    // The ArtDmx of `levels` that is due at `now`, and the ArtSync after them; none while
    // `levels` is null (no frame yet, or the input held). Returns when ArtDmx is next due if the
    // levels stay the same (time_point::max() while `levels` is null).
    Clock::time_point send(const std::array<Levels, 2>* levels, Clock::time_point now, const Transmit& transmit);
    // The first moment that changed levels of either universe may go out.
    Clock::time_point changesFrom() const;
    // The ArtDmx of each universe handed to `transmit` so far, one for each destination.
    const UniverseCounts& universePackets() const { return universePackets_; }

private:
    void takePoll(std::span<const std::uint8_t> bytes, Ipv4 source, Ipv4 destination, Clock::time_point now);
    void answerPolls(Clock::time_point now, const Transmit& answer);
    void poll(Clock::time_point now, const Transmit& transmit);
    std::vector<Ipv4> destinations(std::size_t universe) const;
    void note(const std::vector<ArtNodeEvent>& events);

    const ArtnetSettings settings_;
    const std::uint16_t firmwareVersion_;
    const Ipv4 address_;
    const Ipv4 netmask_;
    const Ipv4 broadcast_;  // the subnet's directed broadcast address
    const bool listening_;
    const bool discovers_;
    const Report report_;
    ArtNodeTable nodes_;  // discovery and broadcast: the nodes that answer the polls
    GivenNodes givenNodes_;  // unicast: whether the nodes given answer
    std::array<SendSchedule, 2> schedules_;
    std::array<std::uint8_t, 2> sequences_{};
    bool sending_ = false;  // levels were handed to the last send()
    std::optional<Clock::time_point> nextPoll_;
    std::map<Ipv4, Clock::time_point> pendingReplies_;  // poller, when our reply is due
    std::map<Ipv4, Clock::time_point> lastReplies_;  // poller, when it was last answered
    std::uint32_t repliesSent_ = 0;
    UniverseCounts universePackets_{};
    std::minstd_rand random_;
};

}  // namespace netdmx
