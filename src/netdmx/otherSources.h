// Other sources on the bridge's universes, told in the log: sACN data of another CID on one of
// our sACN universes, ArtDmx from another address to one of our Port-Addresses. A warning only:
// what the bridge sends stays as it is. Pure: the caller hands in the datagrams and the time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "netdmx/ipv4.h"
#include "netdmx/sourceWatch.h"
#include "netdmx/uuid.h"

namespace netdmx {

// Thread: owned by the network output's thread.
class OtherSources {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const std::string& line)>;  // for the log and standard error
    using NodeName = std::function<std::string(Ipv4 address)>;    // a node's short name; empty: not known
    // E1.31's network data loss timeout: receivers take a source silent this long for gone.
    static constexpr Clock::duration SacnTimeout = std::chrono::milliseconds(2500);
    // Art-Net 4's merge rules: a node merging two controllers lets go of one silent for 10 s.
    static constexpr Clock::duration ArtnetTimeout = std::chrono::seconds(10);

    // sACN as the watch knows it: our own CID (our packets, heard back, are no other source's)
    // and our universes.
    struct SacnOurs {
        Uuid cid{};
        std::array<std::uint16_t, 2> universes{};
    };

    // Watches the protocols that are on: sACN on `sacn`'s universes, Art-Net on `portAddresses`.
    OtherSources(const std::optional<SacnOurs>& sacn, const std::optional<std::array<std::uint16_t, 2>>& portAddresses,
                 Report report, NodeName nodeName);

    // The interface's address (ArtDmx from it is our own), and whether Art-Net's port is ours to
    // read; until then, and without the port, no ArtDmx is looked at.
    void atInterface(Ipv4 address, bool artnetListening);

    // A datagram that arrived at sACN's port.
    void sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // An ArtDmx (by its OpCode) that arrived at Art-Net's port from `source`.
    void artDmx(std::span<const std::uint8_t> bytes, Ipv4 source, Clock::time_point now);
    // Tells the sources that have gone quiet by `now`.
    void expire(Clock::time_point now);
    // When expire() next has something to tell if nothing more arrives: time_point::max() for never.
    Clock::time_point nextExpiry() const;

private:
    struct Ours {
        std::array<std::uint16_t, 2> universes;
        bool contains(std::uint16_t universe) const { return universes[0] == universe || universes[1] == universe; }
    };

    void tell(const SourceEvent& event, bool sacn);

    const std::optional<Uuid> ownCid_;  // sACN on
    const std::optional<Ours> sacnUniverses_;
    const std::optional<Ours> portAddresses_;  // Art-Net on
    const Report report_;
    const NodeName nodeName_;
    Ipv4 address_ = 0;
    bool artnetListening_ = false;
    SourceWatch sacnWatch_{SacnTimeout};
    SourceWatch artnetWatch_{ArtnetTimeout};
};

}  // namespace netdmx
