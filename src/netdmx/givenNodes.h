// The nodes that the user named with --artnet-unicast: whether each answers the bridge's polls,
// and with which of its Port-Addresses, for the log. They get their data either way. Pure: the
// caller hands in the replies and the time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netdmx/artnetPacket.h"
#include "netdmx/nodeTable.h"

namespace netdmx {

// Thread: owned by the one thread that sends Art-Net; not shared.
class GivenNodes {
public:
    using Clock = std::chrono::steady_clock;
    // A node that has not answered for this long (or since the first poll) is said to be silent.
    static constexpr Clock::duration Silence = std::chrono::seconds(10);

    GivenNodes(const std::vector<Ipv4>& addresses, std::array<std::uint16_t, 2> portAddresses);

    // The first poll went out at `now`: from then on a node that never answers is silent.
    void polled(Clock::time_point now);
    // A reply from `source` at `now`: the log's line when the node was silent (or not heard yet),
    // or when its Port-Addresses changed; nothing otherwise, or for a source not given.
    std::optional<std::string> takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now);
    // The lines of the nodes that fell silent by `now`, each once until it answers again.
    std::vector<std::string> expire(Clock::time_point now);
    // When expire() next has a line if no reply comes: time_point::max() for never.
    Clock::time_point nextExpiry() const;
    // The nodes given that answer, by address, with what their last answers said.
    std::vector<ArtNodeSeen> seen() const;

private:
    struct Node {
        std::optional<Clock::time_point> heard;  // the last reply, or the first poll
        bool answering = false;
        bool toldSilent = false;
        std::string shortName;
        std::string longName;
        std::array<bool, 2> outputs{};
    };

    const std::array<std::uint16_t, 2> portAddresses_;
    std::map<Ipv4, Node> nodes_;
};

}  // namespace netdmx
