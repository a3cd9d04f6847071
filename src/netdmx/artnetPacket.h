// Art-Net 4 packets as the bridge sends and reads them: ArtDmx for its universes, ArtSync after
// them, ArtPoll to find the nodes, its own ArtPollReply, and parsers for the ArtPoll, ArtPollReply
// and ArtDmx packets that arrive. Pure: no sockets, no clocks. The parsers read outside input
// strictly within its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "netdmx/ipv4.h"
#include "netdmx/levels.h"

namespace netdmx {

constexpr std::uint16_t ArtNetPort = 6454;
// Port-Addresses are 15 bits: Net (bits 14-8), Sub-Net (7-4), Universe (3-0).
constexpr std::uint16_t MaxPortAddress = 0x7FFF;

constexpr std::size_t ArtDmxSize = 18 + UniverseSize;
constexpr std::size_t ArtSyncSize = 14;
constexpr std::size_t ArtPollSize = 14;
constexpr std::size_t ArtTargetedPollSize = 18;  // with TargetPortAddressTop and Bottom
constexpr std::size_t ArtPollReplySize = 239;
// Shorter replies than the whole layout still count (older nodes'): the fields they lack are 0.
constexpr std::size_t ArtPollReplyMinimumSize = 207;

// The OpCodes that the bridge sends or reads.
constexpr std::uint16_t ArtOpPoll = 0x2000;
constexpr std::uint16_t ArtOpPollReply = 0x2100;
constexpr std::uint16_t ArtOpDmx = 0x5000;
constexpr std::uint16_t ArtOpSync = 0x5200;

using ArtDmxPacket = std::array<std::uint8_t, ArtDmxSize>;
using ArtSyncPacket = std::array<std::uint8_t, ArtSyncSize>;
using ArtPollPacket = std::array<std::uint8_t, ArtPollSize>;
using ArtTargetedPollPacket = std::array<std::uint8_t, ArtTargetedPollSize>;
using ArtPollReplyPacket = std::array<std::uint8_t, ArtPollReplySize>;

// The Sequence of a universe's next ArtDmx after one with `sequence`: 1 to 255, then 1 again.
// Never 0, which tells a node to switch its reordering off. NextArtDmxSequence(0) starts at 1.
std::uint8_t NextArtDmxSequence(std::uint8_t sequence);

// ArtDmx of one universe: the 512 levels to `portAddress` (taken to its 15 bits). `physical` is
// informational, the universe's number in the bridge.
ArtDmxPacket EncodeArtDmx(const Levels& levels, std::uint16_t portAddress, std::uint8_t sequence,
                          std::uint8_t physical);

// ArtSync: nodes that have heard one put out the ArtDmx they hold from its sender at once, and
// from then on hold each ArtDmx until the next ArtSync (for 4 s at most).
ArtSyncPacket EncodeArtSync();

// ArtPoll as the bridge sends it: nodes reply to it, and again on their own whenever their
// settings change; it asks for no diagnostics.
ArtPollPacket EncodeArtPoll();
// The same in Targeted Mode, for a poll sent to one node: only the ports of Port-Addresses from
// `bottom` to `top` (taken to their 15 bits) are asked to reply.
ArtTargetedPollPacket EncodeArtPoll(std::uint16_t bottom, std::uint16_t top);

// The bridge's ArtPollReply: a controller with no ports at `address`, short name
// "LumetoNet bridge", long name "Receive Data From LumetoNet". `firmwareVersion` goes to
// VersInfo (high byte first); `replyCount` counts the replies sent (the NodeReport's counter).
ArtPollReplyPacket EncodeArtPollReply(Ipv4 address, std::uint16_t firmwareVersion,
                                      std::uint32_t replyCount);

// Whether `packet` is an ArtPollReply that EncodeArtPollReply made for `address` and
// `firmwareVersion`, whatever its reply count: the bridge's own, heard back.
bool IsBridgeArtPollReply(std::span<const std::uint8_t> packet, Ipv4 address, std::uint16_t firmwareVersion);

// An ArtPoll that arrived.
struct ArtPollRequest {
    std::uint8_t flags = 0;
    std::uint8_t diagPriority = 0;
};

// One port of a node, as its ArtPollReply describes it.
struct ArtNodePort {
    bool output = false;            // PortTypes: the port outputs DMX512 from the network
    std::uint16_t portAddress = 0;  // NetSwitch, SubSwitch and its SwOut

    bool operator==(const ArtNodePort&) const = default;
};

// An ArtPollReply that arrived.
struct ArtNodeReply {
    Ipv4 address = 0;               // the packet's IP field
    std::string shortName;          // at most 17 bytes, printable ASCII (others become '?')
    std::string longName;           // at most 63 bytes, likewise
    std::uint8_t netSwitch = 0;
    std::uint8_t subSwitch = 0;
    std::uint8_t bindIndex = 0;     // 0 when the packet is too short to hold it
    std::vector<ArtNodePort> ports; // NumPorts of them, at most 4
};

// An ArtDmx that arrived: another controller's universe.
struct ArtDmxReceived {
    std::uint8_t sequence = 0;
    std::uint8_t physical = 0;
    std::uint16_t portAddress = 0;  // Net and SubUni, 15 bits
    std::uint16_t length = 0;       // DMX512 slots, 1..512
};

// The OpCode of an Art-Net packet; nullopt for anything that is not one. Looks at 10 bytes only,
// so that a flood of other packets costs little.
std::optional<std::uint16_t> ArtOpCode(std::span<const std::uint8_t> packet);

// An ArtPoll of 14 bytes or more of protocol version 14 or later; nullopt for anything else.
std::optional<ArtPollRequest> ParseArtPoll(std::span<const std::uint8_t> packet);

// An ArtPollReply of 207 bytes or more; nullopt for anything else.
std::optional<ArtNodeReply> ParseArtPollReply(std::span<const std::uint8_t> packet);

// An ArtDmx of protocol version 14 or later with a Net of 7 bits and a Length of 1 to 512 slots
// that the packet holds; nullopt for anything else.
std::optional<ArtDmxReceived> ParseArtDmx(std::span<const std::uint8_t> packet);

}  // namespace netdmx
