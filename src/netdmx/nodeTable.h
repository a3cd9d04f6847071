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
#include <vector>

#include "netdmx/artnetPacket.h"

namespace netdmx {

// What changed in the table, for the caller's log.
struct ArtNodeEvent {
    enum class Kind {
        Found,      // the node outputs the Port-Address from now on
        Dropped,    // it no longer does, or has not replied for ArtNodeTable::Lifetime
        TableFull,  // a node was not kept: the table holds MaxNodes already (told once)
        PartsFull,  // a part of a node was not kept: it has MaxPartsPerNode already (told once a node)
    };
    Kind kind;
    Ipv4 address;
    std::string shortName;
    std::uint16_t portAddress;  // for TableFull and PartsFull: the first of ours that the part outputs
};

// A node as a status display shows it.
struct ArtNodeSeen {
    Ipv4 address = 0;
    std::string shortName;
    std::string longName;
    std::vector<std::uint16_t> portAddresses;  // those of ours that it outputs
};

// Thread: owned by the one thread that sends Art-Net; not shared.
class ArtNodeTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxNodes = 256;
    // A node of many ports answers once per BindIndex; far more parts than any real node has
    // that output one of our two Port-Addresses.
    static constexpr std::size_t MaxPartsPerNode = 16;
    static constexpr Clock::duration Lifetime = std::chrono::seconds(10);

    ArtNodeTable(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask);

    // A reply that came from `source` at `now`. A node is a source address, sent to at that
    // address: a node on several networks may name an address of another one in its IP field.
    // Each BindIndex part of it keeps the Port-Addresses that its last reply outputs, and the
    // node those of all its parts. Kept while one of its parts outputs one of the two
    // Port-Addresses and its source is a host of the interface's subnet (not the network or
    // broadcast address, not 0.0.0.0, 255.255.255.255 or multicast). At most MaxNodes nodes and
    // MaxPartsPerNode parts a node: one host never keeps another out.
    std::vector<ArtNodeEvent> takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now);

    // Drops the parts that have not replied for Lifetime or longer, and so the nodes left with none.
    std::vector<ArtNodeEvent> expire(Clock::time_point now);
    // When expire() next drops a part if no reply comes: time_point::max() for never.
    Clock::time_point nextExpiry() const;

    // Where `portAddress` goes out: the addresses of the nodes that output it, ascending, however
    // many (Art-Net 4 sends ArtDmx to its subscribers by unicast, never by broadcast; the table
    // holds at most MaxNodes). Empty when none does (or for a Port-Address not among the two).
    std::vector<Ipv4> destinations(std::uint16_t portAddress) const;

    std::size_t size() const { return nodes_.size(); }  // nodes, by address
    // The nodes kept, by address.
    std::vector<ArtNodeSeen> seen() const;
    // The short name of the node at `address`; empty when the table does not hold it.
    std::string shortName(Ipv4 address) const;

private:
    using Outputs = std::array<bool, 2>;  // outputs portAddresses_[i]
    struct Part {
        Outputs outputs{};
        Clock::time_point lastReply;
    };
    struct Node {
        std::string shortName;
        std::string longName;
        std::map<std::uint8_t, Part> parts;  // by BindIndex
        bool toldPartsFull = false;
        Outputs outputs() const;
    };

    Outputs oursIn(const ArtNodeReply& reply) const;
    void addChanges(std::vector<ArtNodeEvent>& events, Ipv4 address, const std::string& shortName, Outputs before,
                    Outputs after) const;

    const std::array<std::uint16_t, 2> portAddresses_;
    const Ipv4 interfaceAddress_;
    const Ipv4 netmask_;
    std::map<Ipv4, Node> nodes_;
    bool toldFull_ = false;
};

}  // namespace netdmx
