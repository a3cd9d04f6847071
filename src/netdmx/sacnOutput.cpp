#include "netdmx/sacnOutput.h"

#include <algorithm>

namespace netdmx {

namespace {

// A per-channel priority of 0 leaves the channel to other sources, so the channels claimed take
// the universe's priority, but at least 1, the lowest that still claims.
std::uint8_t claimingPriority(int priority)
{
    return static_cast<std::uint8_t>(std::clamp(priority, 1, 200));
}

}  // namespace

std::vector<std::uint16_t> SacnDiscoveredUniverses(const SacnSettings& settings)
{
    // E1.31 lists every universe on which the source sends data or synchronisation.
    std::vector<std::uint16_t> universes(settings.universes.begin(), settings.universes.end());
    if (settings.syncUniverse)
        universes.push_back(*settings.syncUniverse);
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    return universes;
}

SacnOutput::SacnOutput(const SacnSettings& settings, SacnSource source)
    : settings_(settings), source_(std::move(source))
{
    for (std::size_t u = 0; u < claimMasks_.size(); ++u) {
        const std::optional<ChannelSet>& claimed = settings_.claimed[u];
        if (!claimed)
            continue;
        Levels& mask = claimMasks_[u].emplace();
        Levels& priorities = priorities_[u].emplace();
        for (std::size_t channel = 0; channel < UniverseSize; ++channel) {
            mask[channel] = (*claimed)[channel] ? 0xFF : 0x00;
            priorities[channel] = (*claimed)[channel] ? claimingPriority(settings_.priority) : 0;
        }
    }
    resetSchedules();
}

void SacnOutput::resetSchedules()
{
    // The per-channel priorities go as the companion of the levels, on times of their own: they
    // do not change while the stream runs, so after their start and three repeats about once a
    // second keeps them alive, well within the universe's 44 packets a second.
    for (std::size_t u = 0; u < schedules_.size(); ++u)
        schedules_[u] = SendSchedule(priorities_[u].has_value());
}

SacnOutput::Clock::time_point SacnOutput::pass(const std::array<Levels, 2>* levels, Clock::time_point now,
                                               const Transmit& transmit)
{
    if (!levels) {
        terminate(transmit);
        return Clock::time_point::max();
    }
    if (!streaming_)
        nextDiscovery_.reset();  // the streams start: their universes are announced at once
    std::array<Levels, 2> sent = *levels;
    // Channels not claimed go out at 0, as per-channel priority's rules recommend, so that
    // receivers that do not read the priorities do not take them from us either where another
    // source of the same priority sends them (such receivers merge the highest level).
    for (std::size_t u = 0; u < sent.size(); ++u)
        if (claimMasks_[u])
            for (std::size_t channel = 0; channel < UniverseSize; ++channel)
                sent[u][channel] &= (*claimMasks_[u])[channel];
    streaming_ = sent;
    bool anySent = false;
    for (std::size_t u = 0; u < sent.size(); ++u) {
        if (schedules_[u].due(sent[u], now)) {
            anySent = true;
            send(u, SacnLevelsStartCode, sent[u], false, transmit);
        }
        if (priorities_[u] && schedules_[u].companionDue(now)) {
            anySent = true;
            send(u, SacnPrioritiesStartCode, *priorities_[u], false, transmit);
        }
    }
    // After every wake that sent data, repeats and keep-alives included: a receiver that follows
    // our synchronisation holds each data packet with a synchronisation address until a
    // synchronisation packet comes, and counts the synchronisation as lost when none has come for
    // the network data loss timeout (2.5 s), however steady the levels.
    if (anySent && settings_.syncUniverse) {
        const SacnSyncPacket sync = EncodeSacnSync(source_.cid, syncSequence_.next(), *settings_.syncUniverse);
        toReceivers(SacnMulticastAddress(*settings_.syncUniverse), sync, transmit);
    }
    if (settings_.unicast.empty() && (!nextDiscovery_ || now >= *nextDiscovery_)) {
        const std::vector<std::uint8_t> discovery =
            EncodeSacnDiscovery(source_.cid, source_.name, SacnDiscoveredUniverses(settings_));
        transmit(SacnDiscoveryAddress, SacnPort, discovery);
        nextDiscovery_ = now + DiscoveryInterval;
    }
    Clock::time_point next = nextDiscovery_.value_or(Clock::time_point::max());
    for (const SendSchedule& schedule : schedules_)
        next = std::min(next, schedule.next());
    return next;
}

SacnOutput::Clock::time_point SacnOutput::changesFrom() const
{
    return std::min(schedules_[0].changesFrom(), schedules_[1].changesFrom());
}

void SacnOutput::terminate(const Transmit& transmit)
{
    if (!streaming_)
        return;
    // Stream_Terminated ends the universe's stream, whatever its start code: it goes with the
    // levels alone, as E1.31's reference source sends it, and no priorities packet follows.
    for (int i = 0; i < TerminationPackets; ++i)
        for (std::size_t u = 0; u < streaming_->size(); ++u)
            send(u, SacnLevelsStartCode, (*streaming_)[u], true, transmit);
    streaming_.reset();
    resetSchedules();
}

void SacnOutput::send(std::size_t universe, std::uint8_t startCode, const Levels& slots, bool terminated,
                      const Transmit& transmit)
{
    SacnDataHeader header;
    header.cid = source_.cid;
    header.sourceName = source_.name;
    header.priority = static_cast<std::uint8_t>(std::clamp(settings_.priority, 0, 200));
    header.sequence = sequences_[universe].next();
    header.preview = settings_.preview;
    header.streamTerminated = terminated;
    // A receiver acts on a Stream_Terminated packet at once (its levels are ignored), and a
    // synchronisation address of 0 tells it to drop what it holds for synchronisation rather
    // than wait for a synchronisation packet: so the ending packets carry none, and no
    // synchronisation packet follows them. The others carry ours with Force_Synchronization, so
    // that a receiver that stops hearing our synchronisation packets goes on with the levels
    // rather than freezing the rig.
    if (settings_.syncUniverse && !terminated) {
        header.syncAddress = *settings_.syncUniverse;
        header.forceSynchronization = true;
    }
    header.universe = settings_.universes[universe];
    const SacnDataPacket packet = EncodeSacnData(header, slots, startCode);
    toReceivers(SacnMulticastAddress(header.universe), packet, transmit);
    universePackets_[universe] += settings_.unicast.empty() ? 1 : settings_.unicast.size();
}

void SacnOutput::toReceivers(Ipv4 group, std::span<const std::uint8_t> packet, const Transmit& transmit) const
{
    if (settings_.unicast.empty()) {
        transmit(group, SacnPort, packet);
        return;
    }
    for (const Ipv4 address : settings_.unicast)
        transmit(address, SacnPort, packet);
}

}  // namespace netdmx
