#include "netdmx/artnetOutput.h"

#include "netdmx/ipv4.h"

namespace netdmx {

namespace {

std::string eventLine(const ArtNodeEvent& event)
{
    switch (event.kind) {
    case ArtNodeEvent::Kind::Found:
        return "Art-Net: node " + Ipv4Text(event.address) + " \"" + event.shortName + "\" found, Port-Address "
               + std::to_string(event.portAddress);
    case ArtNodeEvent::Kind::Dropped:
        return "Art-Net: node " + Ipv4Text(event.address) + " \"" + event.shortName + "\" dropped, Port-Address "
               + std::to_string(event.portAddress);
    case ArtNodeEvent::Kind::TableFull:
        break;
    }
    return "Art-Net: more than " + std::to_string(ArtNodeTable::MaxNodes)
           + " nodes answer; further ones are not kept (node " + Ipv4Text(event.address) + " \"" + event.shortName
           + "\")";
}

}  // namespace

ArtnetOutput::ArtnetOutput(ArtnetSetup setup, Ipv4 address, Ipv4 netmask, bool listening, Report report)
    : setup_(std::move(setup)),
      address_(address),
      netmask_(netmask),
      broadcast_(address | ~netmask),
      listening_(listening),
      discovers_(listening && setup_.unicast.empty() && !setup_.broadcast),
      report_(std::move(report)),
      nodes_(setup_.portAddresses, address, netmask),
      random_(address ^ static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()))
{
}

void ArtnetOutput::received(std::span<const std::uint8_t> bytes, Ipv4 source, int sourcePort, Ipv4 destination,
                            Clock::time_point now)
{
    if (!listening_ || (source == address_ && sourcePort == ArtNetPort))
        return;  // our own poll, reply or data, heard back
    if (discovers_) {
        if (const auto reply = ParseArtPollReply(bytes)) {
            note(nodes_.takeReply(*reply, source, now));
            return;
        }
    }
    if (!ParseArtPoll(bytes) || (source & netmask_) != (address_ & netmask_))
        return;
    // Every device answers a broadcast poll: each waits a while of its own so that they do not
    // all answer at once. One reply is due per poller, however often it polls meanwhile.
    if (pendingReplies_.contains(source) || pendingReplies_.size() >= MaxPendingReplies)
        return;
    using std::chrono::milliseconds;
    const bool broadcast = destination != address_;
    const auto spread = std::chrono::duration_cast<milliseconds>(MaxReplyDelay - PassPeriod).count();
    const milliseconds delay = broadcast ? milliseconds(random_() % spread) : milliseconds(0);
    pendingReplies_[source] = now + delay;
}

void ArtnetOutput::pass(const std::array<Levels, 2>& levels, Clock::time_point now, const Transmit& transmit)
{
    for (auto it = pendingReplies_.begin(); it != pendingReplies_.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        const ArtPollReplyPacket reply = EncodeArtPollReply(address_, setup_.firmwareVersion, ++repliesSent_);
        transmit(it->first, ArtNetPort, reply);
        it = pendingReplies_.erase(it);
    }
    if (discovers_) {
        if (!nextPoll_ || now >= *nextPoll_) {
            const ArtPollPacket poll = EncodeArtPoll();
            transmit(broadcast_, ArtNetPort, poll);
            nextPoll_ = now + PollInterval;
        }
        note(nodes_.expire(now));
    }
    for (std::size_t u = 0; u < levels.size(); ++u) {
        if (!schedules_[u].due(levels[u], now))
            continue;
        sequences_[u] = NextArtDmxSequence(sequences_[u]);
        const ArtDmxPacket packet =
            EncodeArtDmx(levels[u], setup_.portAddresses[u], sequences_[u], static_cast<std::uint8_t>(u));
        for (const Ipv4 to : destinations(u))
            transmit(to, ArtNetPort, packet);
    }
}

std::vector<Ipv4> ArtnetOutput::destinations(std::size_t universe) const
{
    if (!setup_.unicast.empty())
        return setup_.unicast;
    if (setup_.broadcast)
        return {broadcast_};
    return nodes_.destinations(setup_.portAddresses[universe]);
}

void ArtnetOutput::note(const std::vector<ArtNodeEvent>& events)
{
    for (const ArtNodeEvent& event : events) {
        report_(eventLine(event));
        // A node just found gets its universe in the next pass, not at the next keep-alive.
        if (event.kind == ArtNodeEvent::Kind::Found)
            for (std::size_t u = 0; u < schedules_.size(); ++u)
                if (setup_.portAddresses[u] == event.portAddress)
                    schedules_[u] = SendSchedule{};
    }
}

}  // namespace netdmx
