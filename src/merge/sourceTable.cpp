/*
 * Turns raw sACN and ArtDmx datagrams into a bounded set of sources that the merge can read. A
 * datagram first ends the sampling period if that is due, then is parsed, matched to a source of
 * its protocol and universe or admitted as a new one, and its levels or priorities are stored.
 * What changed is gathered in an InputUpdate, whose remerge flags are raised only for what a live
 * source gives. Time passes only through the `now` handed in, so the caller has to call expire by
 * nextExpiry for silent sources to go.
 */
#include "merge/sourceTable.h"

#include <algorithm>

#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnParse.h"

namespace merge {

namespace {

static_assert(SourceTable::MaxSources == 4 * SourceTable::MaxPerUniverse);

// The levels are taken to fill the end of a full-size ArtDmx, so what is left in front of them is
// the offset of channel 1.
constexpr std::size_t ArtDmxDataAt = netdmx::ArtDmxSize - netdmx::UniverseSize;
constexpr std::uint8_t MaximumPriority = 200;

// The show's universe that `number` feeds; -1 for none.
int universeOf(const std::array<std::uint16_t, 2>& universes, std::uint16_t number)
{
    return universes[0] == number ? 0 : universes[1] == number ? 1 : -1;
}

// E1.31: a packet whose sequence number lies 1 to 19 behind the last one's, or equals it, is
// out of sequence.
bool outOfSequence(std::uint8_t last, std::uint8_t sequence)
{
    // The subtraction wraps at 256 and is then read as signed, so a counter that rolls over still
    // moves forward: after 250, 5 gives 11 and is taken. After 10, 247 gives -19 and is dropped,
    // while 246 gives -20 and is taken, as from a source that started its count anew.
    const auto difference = static_cast<std::int8_t>(static_cast<std::uint8_t>(sequence - last));
    return difference <= 0 && difference > -20;
}

// The source kept in `sources` that `match` picks; nullptr for none.
auto* findKept(auto& sources, auto match)
{
    const auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.used && match(s); });
    return found == sources.end() ? nullptr : &*found;
}

}  // namespace

SourceTable::SourceTable(InputSetup setup, Clock::time_point start)
    : setup_(std::move(setup)), samplingEnds_(start + SamplingPeriod)
{
}

std::size_t SourceTable::groupOf(InputProtocol protocol, int universe)
{
    // sACN has groups 0 and 1, Art-Net 2 and 3, so Art-Net's universe 1 is group 3. protocolOf
    // reads this layout backwards, so the two have to change together.
    return (protocol == InputProtocol::Sacn ? 0 : 2) + static_cast<std::size_t>(universe);
}

InputProtocol SourceTable::protocolOf(std::size_t group)
{
    return group < 2 ? InputProtocol::Sacn : InputProtocol::Artnet;
}

SourceTable::Clock::duration SourceTable::timeoutOf(InputProtocol protocol)
{
    return protocol == InputProtocol::Sacn ? SacnTimeout : ArtnetTimeout;
}

InputUpdate SourceTable::sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    InputUpdate update;
    // Comes before any early return, so that even a datagram that is not taken ends a sampling
    // period that is over, and before admit, so that a source first heard now is live at once.
    endSampling(now, update);
    if (!setup_.sacnUniverses)
        return update;
    const std::optional<netdmx::SacnDataReceived> packet = netdmx::ParseSacnData(bytes);
    if (!packet || (setup_.ownCid && packet->cid == *setup_.ownCid) || packet->preview)
        return update;
    const int universe = universeOf(*setup_.sacnUniverses, packet->universe);
    if (universe < 0)
        return update;
    // Sought within one universe's group only: a console that sends both input universes is two
    // sources, each with its own sequence, levels and timeout.
    Source* source = findKept(groups_[groupOf(InputProtocol::Sacn, universe)].sources,
                              [&](const Source& s) { return s.info.cid == packet->cid; });
    if (source != nullptr) {
        // Returns before heardAt is set, so packets out of sequence do not keep a source alive.
        // The check also covers a packet that ends the stream.
        if (outOfSequence(source->sequence, packet->sequence))
            return update;
        source->sequence = packet->sequence;
        if (packet->streamTerminated) {
            drop(*source, InputChange::Kind::Ended, update);
            return update;
        }
    } else {
        // The last packets of a stream may repeat its end; without this, one that comes after the
        // source was dropped would admit it again.
        if (packet->streamTerminated)
            return update;
        InputSourceInfo info{InputProtocol::Sacn, universe, packet->universe, packet->cid, 0, packet->sourceName,
                             packet->priority};
        source = admit(info, now, update);
        if (source == nullptr)
            return update;
        source->sequence = packet->sequence;
    }
    // Set for every start code, so a source that sends only priorities, or something not used
    // here, stays alive too.
    source->heardAt = now;
    if (source->info.name != packet->sourceName)
        source->info.name = packet->sourceName;
    if (source->info.priority != packet->priority) {
        source->info.priority = packet->priority;
        update.remerge[std::size_t(universe)] |= source->live && source->slots > 0;
    }
    update.heard = source->live;
    // The slots are the tail of the datagram, so they are counted from its end. What they mean
    // depends on the start code: levels or per-channel priorities.
    const std::span<const std::uint8_t> slots = bytes.last(packet->slots);
    if (packet->startCode == netdmx::SacnLevelsStartCode)
        takeLevels(*source, slots, update);
    else if (packet->startCode == netdmx::SacnPrioritiesStartCode)
        takePriorities(*source, slots, now, update);
    return update;
}

InputUpdate SourceTable::artDmx(std::span<const std::uint8_t> bytes, netdmx::Ipv4 from, Clock::time_point now)
{
    InputUpdate update;
    endSampling(now, update);
    if (!setup_.artnetPortAddresses
        || std::find(ownAddresses_.begin(), ownAddresses_.end(), from) != ownAddresses_.end())
        return update;
    const std::optional<netdmx::ArtDmxReceived> packet = netdmx::ParseArtDmx(bytes);
    if (!packet)
        return update;
    const int universe = universeOf(*setup_.artnetPortAddresses, packet->portAddress);
    if (universe < 0)
        return update;
    Source* source = findKept(groups_[groupOf(InputProtocol::Artnet, universe)].sources,
                              [from](const Source& s) { return s.info.address == from; });
    if (source == nullptr) {
        // The priority comes from the setup, not from the packet; artnetPriority changes it later
        // for sources already kept.
        const InputSourceInfo info{InputProtocol::Artnet, universe, packet->portAddress, {}, from, {},
                                   setup_.artnetPriority};
        source = admit(info, now, update);
        if (source == nullptr)
            return update;
    }
    source->heardAt = now;
    update.heard = source->live;
    takeLevels(*source, bytes.subspan(ArtDmxDataAt, packet->length), update);
    return update;
}

InputUpdate SourceTable::expire(Clock::time_point now)
{
    InputUpdate update;
    endSampling(now, update);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        std::size_t kept = 0;
        for (Source& source : group.sources) {
            if (!source.used)
                continue;
            if (now - source.heardAt >= timeoutOf(source.info.protocol)) {
                drop(source, InputChange::Kind::Gone, update);
                continue;
            }
            ++kept;
            // Without fresh priorities the source stays and falls back to its packet priority for
            // every channel, which can change the winners, hence the remerge.
            if (source.hasChannelPriorities && now - source.prioritiesAt >= SacnTimeout) {
                source.hasChannelPriorities = false;
                update.remerge[std::size_t(source.info.universe)] |= source.live && source.slots > 0;
            }
        }
        // Needs both a free place and a full timeout without a refusal. While a refused console
        // goes on sending, lastRefused keeps moving and the group stays closed, so the Full line
        // is not repeated at each packet.
        if (group.refusing && kept < MaxPerUniverse && now - group.lastRefused >= timeoutOf(protocolOf(g)))
            group.refusing = false;
    }
    return update;
}

SourceTable::Clock::time_point SourceTable::nextExpiry() const
{
    Clock::time_point next = sampling_ ? samplingEnds_ : Clock::time_point::max();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        for (const Source& source : group.sources) {
            if (!source.used)
                continue;
            // The same sums that expire tests with >=, so a wake at exactly this time finds the
            // source due.
            next = std::min(next, source.heardAt + timeoutOf(source.info.protocol));
            if (source.hasChannelPriorities)
                next = std::min(next, source.prioritiesAt + SacnTimeout);
        }
        if (group.refusing)
            next = std::min(next, group.lastRefused + timeoutOf(protocolOf(g)));
    }
    return next;
}

std::size_t SourceTable::mergeSources(int universe, std::span<MergeSource, MaxMergeSources> out) const
{
    std::size_t count = 0;
    for (const InputProtocol protocol : {InputProtocol::Sacn, InputProtocol::Artnet})
        for (const Source& source : groups_[groupOf(protocol, universe)].sources)
            if (source.used && source.live && source.slots > 0)
                out[count++] = {&source.levels, source.slots, source.info.priority,
                                source.hasChannelPriorities ? &source.channelPriorities : nullptr};
    return count;
}

std::size_t SourceTable::mergeSourceInfos(int universe, std::span<const InputSourceInfo*, MaxMergeSources> out) const
{
    // Protocol order and filter must match those of mergeSources, because callers pair the two
    // lists by index.
    std::size_t count = 0;
    for (const InputProtocol protocol : {InputProtocol::Sacn, InputProtocol::Artnet})
        for (const Source& source : groups_[groupOf(protocol, universe)].sources)
            if (source.used && source.live && source.slots > 0)
                out[count++] = &source.info;
    return count;
}

InputUpdate SourceTable::artnetPriority(std::uint8_t priority)
{
    InputUpdate update;
    // Kept in the setup as well, so that controllers admitted later start with it.
    setup_.artnetPriority = std::min(priority, MaximumPriority);
    for (const int universe : {0, 1})
        for (Source& source : groups_[groupOf(InputProtocol::Artnet, universe)].sources)
            if (source.used && source.info.priority != setup_.artnetPriority) {
                source.info.priority = setup_.artnetPriority;
                update.remerge[std::size_t(universe)] |= source.live && source.slots > 0;
            }
    return update;
}

std::vector<InputSourceInfo> SourceTable::liveSources() const
{
    std::vector<InputSourceInfo> live;
    for (const Group& group : groups_)
        for (const Source& source : group.sources)
            if (source.used && source.live)
                live.push_back(source.info);
    return live;
}

std::size_t SourceTable::size() const
{
    std::size_t count = 0;
    for (const Group& group : groups_)
        count += static_cast<std::size_t>(
            std::count_if(group.sources.begin(), group.sources.end(), [](const Source& s) { return s.used; }));
    return count;
}

void SourceTable::endSampling(Clock::time_point now, InputUpdate& update)
{
    if (!sampling_ || now < samplingEnds_)
        return;
    // Happens once. Only the sACN groups are walked, since Art-Net sources are live from
    // admission, and sources already dropped in the meantime are never announced.
    sampling_ = false;
    for (const int universe : {0, 1})
        for (Source& source : groups_[groupOf(InputProtocol::Sacn, universe)].sources)
            if (source.used && !source.live) {
                source.live = true;
                update.changes.push_back({InputChange::Kind::Live, source.info});
                update.remerge[std::size_t(universe)] |= source.slots > 0;
            }
}

SourceTable::Source* SourceTable::admit(const InputSourceInfo& info, Clock::time_point now, InputUpdate& update)
{
    Group& group = groups_[groupOf(info.protocol, info.universe)];
    const auto free = std::find_if(group.sources.begin(), group.sources.end(), [](const Source& s) { return !s.used; });
    // A group that is refusing turns newcomers away even when a place is free. Full is told only
    // on the first refusal, while each one restarts the wait that expire checks.
    if (group.refusing || free == group.sources.end()) {
        if (!group.refusing)
            update.changes.push_back({InputChange::Kind::Full, info});
        group.refusing = true;
        group.lastRefused = now;
        return nullptr;
    }
    *free = Source{};
    free->used = true;
    free->info = info;
    // Art-Net has no sampling period.
    free->live = info.protocol == InputProtocol::Artnet || !sampling_;
    if (free->live)
        update.changes.push_back({InputChange::Kind::Live, info});
    return &*free;
}

void SourceTable::drop(Source& source, InputChange::Kind kind, InputUpdate& update)
{
    // A source that goes before the sampling period ends was never announced, so it leaves without
    // a line.
    if (source.live) {
        update.changes.push_back({kind, source.info});
        update.remerge[std::size_t(source.info.universe)] |= source.slots > 0;
    }
    // Only the flag is cleared; admit wipes the rest before the place is used again, so no old
    // levels or priorities reach the next source.
    source.used = false;
}

void SourceTable::takeLevels(Source& source, std::span<const std::uint8_t> levels, InputUpdate& update)
{
    netdmx::Levels taken{};
    std::copy(levels.begin(), levels.end(), taken.begin());
    // The count is compared too: going from 512 slots to 256 with zeros above leaves `taken`
    // equal, yet channels 257 to 512 are no longer sourced. Channels past the packet's end are
    // stored as 0.
    if (levels.size() == source.slots && taken == source.levels)
        return;
    source.levels = taken;
    source.slots = levels.size();
    update.remerge[std::size_t(source.info.universe)] |= source.live;
}

void SourceTable::takePriorities(Source& source, std::span<const std::uint8_t> priorities, Clock::time_point now,
                                 InputUpdate& update)
{
    // Channels beyond the packet's slots are not sourced (0).
    netdmx::Levels taken{};
    std::transform(priorities.begin(), priorities.end(), taken.begin(),
                   [](std::uint8_t p) { return std::min(p, MaximumPriority); });
    // Set before the comparison, since unchanged priorities also have to hold off their timeout.
    source.prioritiesAt = now;
    if (source.hasChannelPriorities && taken == source.channelPriorities)
        return;
    source.hasChannelPriorities = true;
    source.channelPriorities = taken;
    // Priorities that come before any levels are kept but ask for no merge; the first levels will.
    update.remerge[std::size_t(source.info.universe)] |= source.live && source.slots > 0;
}

}  // namespace merge
