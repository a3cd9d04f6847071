// The Art-Net nodes that output the bridge's two Port-Addresses, as their ArtPollReply packets
// describe them, and where each Port-Address goes out. Pure: the caller hands in the replies, the
// time and the interface's address and netmask.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "netdmx/artnetPacket.h"

namespace netdmx {

// What changed in the table, for the caller's log.
struct ArtNodeEvent {
    enum class Kind {
        Found,      // the node outputs the Port-Address from now on
        Dropped,    // it no longer does, or has not replied for ArtNodeTable::Lifetime
        TableFull,  // a node was not kept: the table holds MaxNodes already (told once)
    };
    Kind kind;
    Ipv4 address;
    std::string shortName;
    std::uint16_t portAddress;  // for TableFull: the first of ours that the node outputs
};

// Thread: owned by the one thread that sends Art-Net; not shared.
class ArtNodeTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxNodes = 256;
    static constexpr Clock::duration Lifetime = std::chrono::seconds(10);
    // Art-Net 4: above this many nodes on one Port-Address, broadcast instead of unicast.
    static constexpr std::size_t MaxUnicastNodes = 40;

    ArtNodeTable(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask);

    // A reply that came from `source` at `now`. A node is the source address and the reply's
    // BindIndex, and is sent to at the source address: a node on several networks may name an
    // address of another one in its IP field. Kept while one of its output ports has one of the
    // two Port-Addresses and its source is a host of the interface's subnet (not the network or
    // broadcast address, not 0.0.0.0, 255.255.255.255 or multicast). Each reply refreshes it and
    // replaces its ports.
    std::vector<ArtNodeEvent> takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now);

    // Drops the nodes that have not replied for Lifetime or longer.
    std::vector<ArtNodeEvent> expire(Clock::time_point now);

    // Where `portAddress` goes out: the addresses of the nodes that output it, ascending, each
    // once; or the interface's directed broadcast address alone when they are more than
    // MaxUnicastNodes. Empty when none does (or for a Port-Address not among the two).
    std::vector<Ipv4> destinations(std::uint16_t portAddress) const;

    std::size_t size() const { return nodes_.size(); }

private:
    struct Node {
        std::string shortName;
        std::array<bool, 2> outputs{};  // outputs portAddresses_[i]
        Clock::time_point lastReply;
    };
    using Key = std::pair<Ipv4, std::uint8_t>;  // source address, BindIndex

    bool acceptable(Ipv4 address) const;
    void addEvents(std::vector<ArtNodeEvent>& events, ArtNodeEvent::Kind kind, Ipv4 address,
                   const std::string& shortName, std::array<bool, 2> which) const;

    const std::array<std::uint16_t, 2> portAddresses_;
    const Ipv4 network_;
    const Ipv4 netmask_;
    const Ipv4 broadcast_;
    std::map<Key, Node> nodes_;
    bool toldFull_ = false;
};

}  // namespace netdmx
