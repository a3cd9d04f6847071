// The consoles that send the input universes: sACN sources (by CID) and Art-Net controllers (by
// address), each with its levels and priorities, alive as E1.31 and Art-Net 4 say for receivers.
// An sACN source counts from its first packet, or, for those heard in the sampling period after
// the start, from its end, so that the first source heard does not show before one of higher
// priority that follows a moment later; it goes after 2.5 s without a packet, or at once when it
// ends its stream. Its Preview_Data is not taken, packets out of sequence are dropped, and its
// per-channel priorities (start code 0xDD) are kept until it has sent none for 2.5 s. An Art-Net
// controller counts from its first ArtDmx until 10 s without one. The bridge's own sACN (its CID)
// and ArtDmx (its addresses) are never inputs. Bounded: at most MaxPerUniverse sources on each
// input universe; beyond, the first one refused is told and the rest ignored until none has been
// refused for the protocol's timeout. Pure: the caller hands in the datagrams and the time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "merge/levelMerge.h"
#include "netdmx/ipv4.h"
#include "netdmx/levels.h"
#include "netdmx/uuid.h"

namespace merge {

enum class InputProtocol { Sacn, Artnet };

// What the inputs take: the universes that feed the show's universe 1 and 2.
struct InputSetup {
    std::optional<std::array<std::uint16_t, 2>> sacnUniverses;        // the sACN input is on
    std::optional<std::array<std::uint16_t, 2>> artnetPortAddresses;  // the Art-Net input is on
    std::optional<netdmx::Uuid> ownCid;  // the CID of the bridge's own sACN output, when it is on
    std::uint8_t artnetPriority = 100;   // every Art-Net controller's, 0..200
};

struct InputSourceInfo {
    InputProtocol protocol = InputProtocol::Sacn;
    int universe = 0;                 // the show's universe it feeds: 0 for universe 1, 1 for 2
    std::uint16_t inputUniverse = 0;  // its sACN universe or Art-Net Port-Address
    netdmx::Uuid cid{};               // sACN
    netdmx::Ipv4 address = 0;         // Art-Net
    std::string name;                 // sACN's source name; empty for Art-Net
    std::uint8_t priority = 0;        // sACN: its packets'; Art-Net: the input priority
};

struct InputChange {
    enum class Kind {
        Live,   // it counts in the merge from now on
        Gone,   // silent for the protocol's timeout
        Ended,  // it ended its stream (sACN)
        Full,   // the first source refused on an input universe that holds MaxPerUniverse
    };
    Kind kind;
    InputSourceInfo source;
};

struct InputUpdate {
    std::array<bool, 2> remerge{};     // what universe 1 or 2 takes from the inputs has changed
    std::vector<InputChange> changes;  // empty for nearly every packet
    bool heard = false;                // a live source's packet was taken, changed or not
};

// Owned by the thread that reads the inputs' sockets.
class SourceTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxPerUniverse = 16;
    static constexpr std::size_t MaxSources = 64;  // 16 on each of the four input universes
    static constexpr Clock::duration SamplingPeriod = std::chrono::milliseconds(1500);
    // E1.31's network data loss timeout.
    static constexpr Clock::duration SacnTimeout = std::chrono::milliseconds(2500);
    // Art-Net 4's: a merging node lets go of a controller silent this long.
    static constexpr Clock::duration ArtnetTimeout = std::chrono::seconds(10);
    // Both protocols' sources of one universe.
    static constexpr std::size_t MaxMergeSources = 2 * MaxPerUniverse;

    SourceTable(InputSetup setup, Clock::time_point start);

    // The addresses of the bridge's own Art-Net output: ArtDmx from them is its own.
    void ownAddresses(std::vector<netdmx::Ipv4> addresses) { ownAddresses_ = std::move(addresses); }

    // A datagram that arrived at sACN's port.
    InputUpdate sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // An ArtDmx (by its OpCode) that arrived at Art-Net's port from `from`.
    InputUpdate artDmx(std::span<const std::uint8_t> bytes, netdmx::Ipv4 from, Clock::time_point now);
    // Ends the sampling period and lets go of what has gone quiet, by `now`.
    InputUpdate expire(Clock::time_point now);
    // When expire has something to do next; time_point::max() when nothing waits.
    Clock::time_point nextExpiry() const;

    // The live sources of the show's universe 0 or 1 that give levels, into `out`; their count.
    // They point into the table, valid until its next update.
    std::size_t mergeSources(int universe, std::span<MergeSource, MaxMergeSources> out) const;
    // Who gives each of the sources that mergeSources lists, in the same order, into `out`.
    std::size_t mergeSourceInfos(int universe, std::span<const InputSourceInfo*, MaxMergeSources> out) const;
    // Every Art-Net controller's priority from now on.
    InputUpdate artnetPriority(std::uint8_t priority);
    // The live sources of both universes, for a look at them.
    std::vector<InputSourceInfo> liveSources() const;
    // The sources kept, live or in the sampling period.
    std::size_t size() const;

private:
    struct Source {
        bool used = false;
        bool live = false;
        InputSourceInfo info;
        netdmx::Levels levels{};
        std::size_t slots = 0;  // levels of channels 1..slots have come; 0: none yet
        netdmx::Levels channelPriorities{};
        bool hasChannelPriorities = false;
        Clock::time_point heardAt{};
        Clock::time_point prioritiesAt{};
        std::uint8_t sequence = 0;
    };
    struct Group {
        std::array<Source, MaxPerUniverse> sources;
        bool refusing = false;
        Clock::time_point lastRefused{};
    };

    static std::size_t groupOf(InputProtocol protocol, int universe);
    static InputProtocol protocolOf(std::size_t group);
    static Clock::duration timeoutOf(InputProtocol protocol);
    void endSampling(Clock::time_point now, InputUpdate& update);
    Source* admit(const InputSourceInfo& info, Clock::time_point now, InputUpdate& update);
    static void drop(Source& source, InputChange::Kind kind, InputUpdate& update);
    static void takeLevels(Source& source, std::span<const std::uint8_t> levels, InputUpdate& update);
    static void takePriorities(Source& source, std::span<const std::uint8_t> priorities, Clock::time_point now,
                               InputUpdate& update);

    InputSetup setup_;
    const Clock::time_point samplingEnds_;
    bool sampling_ = true;
    std::vector<netdmx::Ipv4> ownAddresses_;
    std::array<Group, 4> groups_{};  // sACN universe 1 and 2, then Art-Net's
};

}  // namespace merge
