// A strict reader of E1.31 (sACN) and Art-Net 4 datagrams, written from the standards' tables
// and nothing of the program's: every field of every layer is checked against its table (the
// sizes, flags and lengths of each layer, the vectors, the reserved fields, the ranges), and
// every breach is named. It is what a protocol analyser sees of the packets that olad cannot:
// E1.31's synchronization and universe discovery packets, the per-channel priorities of start
// code 0xDD, ArtSync. Beside it, what a receiver that follows E1.31's sequence rule makes of a
// source's packets arriving on one network or on several.
//
// What it cannot see: the timing a receiver needs (rates are the tests' business, from the
// capture's stamps), anything of a receiver's merge or synchronization behaviour, the text of a
// source name beyond its bytes, and fields that the tables leave to the sender (CID, Physical).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace netdmxTest::strict {

using Cid = std::array<std::uint8_t, 16>;

// E1.31 data packet (root vector 0x04, framing vector 0x02, DMP set property).
struct E131Data {
    Cid cid{};
    std::string sourceName;
    std::uint8_t priority = 0;
    std::uint16_t syncAddress = 0;
    std::uint8_t sequence = 0;
    bool preview = false;
    bool streamTerminated = false;
    bool forceSynchronization = false;
    std::uint16_t universe = 0;
    std::uint8_t startCode = 0;
    std::vector<std::uint8_t> slots;  // after the start code
};
// E1.31 synchronization packet (root vector 0x08, framing vector 0x01).
struct E131Sync {
    Cid cid{};
    std::uint8_t sequence = 0;
    std::uint16_t syncAddress = 0;
};
// E1.31 universe discovery packet (root vector 0x08, framing vector 0x02, list vector 0x01).
struct E131Discovery {
    Cid cid{};
    std::string sourceName;
    std::uint8_t page = 0;
    std::uint8_t lastPage = 0;
    std::vector<std::uint16_t> universes;
};
struct ArtDmx {
    std::uint8_t sequence = 0;
    std::uint8_t physical = 0;
    std::uint16_t portAddress = 0;
    std::vector<std::uint8_t> data;
};
struct ArtSync {};
struct ArtPoll {
    std::uint8_t flags = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> target;  // bottom, top: Targeted Mode
};
struct ArtPollReply {
    std::array<std::uint8_t, 4> address{};
    std::string shortName;
    std::string longName;
};

using Packet = std::variant<std::monostate, E131Data, E131Sync, E131Discovery, ArtDmx, ArtSync, ArtPoll, ArtPollReply>;

struct Decoded {
    Packet packet;                     // monostate: neither E1.31 nor Art-Net
    std::vector<std::string> faults;   // every breach of the tables; empty for a packet by the book
};

// `bytes` as they arrived at UDP port `port` (5568 for E1.31, 6454 for Art-Net).
Decoded Decode(std::uint16_t port, std::span<const std::uint8_t> bytes);

// What a receiver that follows E1.31's sequence rule makes of the data packets of one source, in
// the order they arrive (from one network or from several): each (CID, universe) and each
// synchronization universe has a sequence; a packet whose sequence is not newer than the last
// one taken (a difference of -19 to 0) is discarded. Of the packets taken, a gap is one whose
// sequence is not the last one's next; of those discarded, a repeat is one that is not the same
// packet as one taken (a copy heard on a second network is no fault).
class SequenceRule {
public:
    void data(const E131Data& packet, std::span<const std::uint8_t> bytes);
    void sync(const E131Sync& packet, std::span<const std::uint8_t> bytes);

    int taken() const { return taken_; }
    int gaps() const { return gaps_; }
    int copies() const { return copies_; }    // the same packet again: heard on another network
    int repeats() const { return repeats_; }  // another packet discarded as out of order

private:
    struct Stream {
        std::uint8_t last = 0;
        std::vector<std::uint8_t> lastBytes;
    };
    void take(std::map<std::tuple<Cid, int, std::uint16_t>, Stream>::key_type key, std::uint8_t sequence,
              std::span<const std::uint8_t> bytes);

    std::map<std::tuple<Cid, int, std::uint16_t>, Stream> streams_;  // CID, data or sync, universe
    int taken_ = 0;
    int gaps_ = 0;
    int copies_ = 0;
    int repeats_ = 0;
};

}  // namespace netdmxTest::strict
