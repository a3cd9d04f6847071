// Fuzz target: the consoles' source table fed datagrams of any size and content at sACN's and
// Art-Net's ports, and well-formed packets of every kind, while the time moves on. Checks that
// the table never holds more than its bounds, that the bridge's own packets, preview data and
// other universes never make a source, that each source is said live once before it is said gone
// or ended, once, that "full" comes at most once per input universe and timeout, that the merge
// is asked to be made again whenever what it makes from the inputs changes, that only a live
// source's packet counts as heard, and that every source has gone a timeout after the last packet.
//
// Input: a 6-byte set-up (which inputs are on, our two sACN universes' low bytes, our two
// Port-Addresses' low bytes, Art-Net's priority), then records, each led by a kind byte (modulo 5):
//   0  time: 2 bytes, in 10 ms steps; then a look for silent sources
//   1  datagram at sACN's port: 2-byte length, then the bytes
//   2  datagram at Art-Net's port: the sender's last address byte (0: ours), 2-byte length, bytes
//   3  sACN packet made of 7 bytes: the CID's first byte (0xEE: ours), the universe (modulo 3:
//      ours, our other, any), the options byte, the start code (modulo 3: levels, priorities,
//      another), the priority, the sequence number, the level of every slot; then 2 bytes of
//      slot count (modulo 513)
//   4  ArtDmx: the sender's last address byte (0: ours), the Port-Address (modulo 3: ours, our
//      other, any: 2 more bytes), 2 bytes of length (modulo 512, plus 1), the level of every slot
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "fuzzInput.h"
#include "invariant.h"
#include "merge/sourceTable.h"
#include "netdmx/artDmxBytes.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnSlots.h"

namespace {

using merge::InputChange;
using merge::InputProtocol;
using merge::SourceTable;
using Clock = SourceTable::Clock;

constexpr std::uint8_t OwnCidByte = 0xEE;
constexpr netdmx::Ipv4 Network = 0xC6120100;  // 198.18.1.0: senders are 198.18.1.x, ours .0

// Who a change is about.
using Who = std::tuple<InputProtocol, int, std::uint32_t>;

Who whoOf(const merge::InputSourceInfo& source)
{
    const std::uint32_t key = source.protocol == InputProtocol::Sacn ? source.cid[0] : source.address;
    return {source.protocol, source.universe, key};
}

// What the inputs make of both universes, by priority and by the highest level.
std::array<netdmx::Levels, 4> mergedOf(const SourceTable& table)
{
    std::array<netdmx::Levels, 4> merged{};
    for (int universe = 0; universe < 2; ++universe) {
        std::array<merge::MergeSource, SourceTable::MaxMergeSources> sources;
        const std::size_t count = table.mergeSources(universe, sources);
        if (count > SourceTable::MaxMergeSources)
            invariantBroken("more sources of a universe than both protocols hold");
        const std::span used(sources.data(), count);
        merge::MergeLevels(merge::MergeMode::Priority, used, merged[std::size_t(universe)]);
        merge::MergeLevels(merge::MergeMode::Htp, used, merged[std::size_t(universe) + 2]);
    }
    return merged;
}

class Check {
public:
    Check(SourceTable& table, Clock::time_point start) : table_(table), start_(start) {}

    // What one call said, `own` true when the packet must not make or change a source.
    void update(const merge::InputUpdate& update, Clock::time_point now, bool own)
    {
        const bool samplingEnds = !samplingOver_ && now - start_ >= SourceTable::SamplingPeriod;
        samplingOver_ = samplingOver_ || samplingEnds;
        for (const InputChange& change : update.changes) {
            const Who who = whoOf(change.source);
            if (own && !(samplingEnds && change.kind == InputChange::Kind::Live))
                invariantBroken("a change from a packet that is no input");
            switch (change.kind) {
            case InputChange::Kind::Live:
                if (!live_.insert(who).second)
                    invariantBroken("said live twice");
                break;
            case InputChange::Kind::Gone:
            case InputChange::Kind::Ended:
                if (live_.erase(who) != 1)
                    invariantBroken("gone or ended without having been live");
                break;
            case InputChange::Kind::Full: {
                const auto group = std::make_pair(std::get<0>(who), std::get<1>(who));
                const auto timeout = std::get<0>(who) == InputProtocol::Sacn ? SourceTable::SacnTimeout
                                                                             : SourceTable::ArtnetTimeout;
                if (const auto last = full_.find(group); last != full_.end() && now - last->second < timeout)
                    invariantBroken("full said again within the timeout");
                full_[group] = now;
                break;
            }
            }
        }
        // Heard: a live source's packet, for the network hold; nothing that is no input.
        if (update.heard && (own || live_.empty()))
            invariantBroken("heard without a live source's packet");
        const std::array<netdmx::Levels, 4> merged = mergedOf(table_);
        for (std::size_t i = 0; i < merged.size(); ++i)
            if (merged[i] != merged_[i] && !update.remerge[i % 2])
                invariantBroken("the inputs' merge changed without a word");
        merged_ = merged;
        if (table_.size() > SourceTable::MaxSources || table_.liveSources().size() != live_.size())
            invariantBroken("the table holds more than its bounds, or other sources than said live");
        for (const merge::InputSourceInfo& source : table_.liveSources())
            if ((source.protocol == InputProtocol::Sacn && source.cid[0] == OwnCidByte)
                || (source.protocol == InputProtocol::Artnet && source.address == Network))
                invariantBroken("the bridge's own packets as an input");
    }

    void emptiedBy(Clock::time_point now)
    {
        update(table_.expire(now), now, false);
        if (table_.size() != 0 || !live_.empty())
            invariantBroken("sources left a timeout after the last packet");
    }

private:
    SourceTable& table_;
    const Clock::time_point start_;
    bool samplingOver_ = false;
    std::set<Who> live_;
    std::map<std::pair<InputProtocol, int>, Clock::time_point> full_;
    std::array<netdmx::Levels, 4> merged_{};
};

// The bytes in a buffer of exactly their size: any read past the end is a finding.
struct Exact {
    explicit Exact(const std::vector<std::uint8_t>& bytes)
        : data(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]), size(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::span<const std::uint8_t> span() const { return {data.get(), size}; }
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t on = input.byte();
    merge::InputSetup setup;
    const std::array<std::uint16_t, 2> universes{std::uint16_t(1 + input.byte()), std::uint16_t(1 + input.byte())};
    const std::array<std::uint16_t, 2> portAddresses{input.byte(), input.byte()};
    if (on & 1)
        setup.sacnUniverses = universes;
    if (on & 2)
        setup.artnetPortAddresses = portAddresses;
    setup.ownCid = netdmx::Uuid{OwnCidByte};
    setup.artnetPriority = static_cast<std::uint8_t>(input.byte() % 201);

    const auto start = Clock::time_point{} + std::chrono::hours(1);
    SourceTable table(setup, start);
    table.ownAddresses({Network});
    Check check(table, start);
    auto now = start;
    while (!input.empty()) {
        switch (input.byte() % 5) {
        case 0:
            now += std::chrono::milliseconds(10) * input.bigEndian(2);
            check.update(table.expire(now), now, false);
            break;
        case 1: {
            const Exact bytes(input.bytes(input.bigEndian(2)));
            check.update(table.sacnDatagram(bytes.span(), now), now, !setup.sacnUniverses);
            break;
        }
        case 2: {
            const netdmx::Ipv4 from = Network | input.byte();
            const Exact bytes(input.bytes(input.bigEndian(2)));
            check.update(table.artDmx(bytes.span(), from, now), now, !setup.artnetPortAddresses || from == Network);
            break;
        }
        case 3: {
            netdmx::SacnDataHeader header;
            header.cid = netdmx::Uuid{input.byte()};
            const std::uint8_t pick = input.byte() % 3;
            header.universe = pick < 2 ? universes[pick] : std::uint16_t(1 + input.byte());
            const std::uint8_t options = input.byte();
            header.preview = (options & 0x80) != 0;
            header.streamTerminated = (options & 0x40) != 0;
            const std::uint8_t code = input.byte() % 3;
            const std::uint8_t startCode = code == 0 ? netdmx::SacnLevelsStartCode
                                           : code == 1 ? netdmx::SacnPrioritiesStartCode
                                                       : std::uint8_t(0x17);
            header.priority = static_cast<std::uint8_t>(input.byte() % 201);
            header.sequence = input.byte();
            header.sourceName = "Console";
            netdmx::Levels slots;
            slots.fill(input.byte());
            const netdmx::SacnDataPacket packet = netdmx::EncodeSacnData(header, slots, startCode);
            const std::vector<std::uint8_t> bytes =
                WithSacnSlots({packet.begin(), packet.end()}, input.bigEndian(2) % 513);
            const bool taken = setup.sacnUniverses && header.cid[0] != OwnCidByte && !header.preview
                               && (header.universe == universes[0] || header.universe == universes[1]);
            const Exact exact(bytes);
            check.update(table.sacnDatagram(exact.span(), now), now, !taken);
            break;
        }
        default: {
            const netdmx::Ipv4 from = Network | input.byte();
            const std::uint8_t pick = input.byte() % 3;
            const std::uint16_t portAddress =
                pick < 2 ? portAddresses[pick] : std::uint16_t(input.bigEndian(2) & netdmx::MaxPortAddress);
            const std::size_t length = input.bigEndian(2) % 512 + 1;
            netdmx::Levels levels;
            levels.fill(input.byte());
            const std::vector<std::uint8_t> bytes = ArtDmxOfLength(levels, portAddress, length);
            const bool taken = setup.artnetPortAddresses && from != Network
                               && (portAddress == portAddresses[0] || portAddress == portAddresses[1]);
            const Exact exact(bytes);
            check.update(table.artDmx(exact.span(), from, now), now, !taken);
            break;
        }
        }
    }
    check.emptiedBy(now + SourceTable::SamplingPeriod + SourceTable::ArtnetTimeout);
    return 0;
}
