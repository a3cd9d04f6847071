#include "netdmx/artnetOutput.h"

#include <algorithm>

#include "netdmx/ipv4.h"

namespace netdmx {

namespace {

std::string eventLine(const ArtNodeEvent& event, bool broadcasts)
{
    const std::string node = "Art-Net: node " + Ipv4Text(event.address) + " \"" + event.shortName + "\"";
    const std::string portAddress = std::to_string(event.portAddress);
    switch (event.kind) {
    case ArtNodeEvent::Kind::Found:
        return node + " found, Port-Address " + portAddress;
    case ArtNodeEvent::Kind::Dropped:
        // With broadcast the node still gets its universe.
        return node + (broadcasts ? " silent, Port-Address " : " dropped, Port-Address ") + portAddress;
    case ArtNodeEvent::Kind::PartsFull:
        return node + " has over " + std::to_string(ArtNodeTable::MaxPartsPerNode)
               + " parts (BindIndex) that answer; further ones are not kept";
    case ArtNodeEvent::Kind::TableFull:
        break;
    }
    return "Art-Net: more than " + std::to_string(ArtNodeTable::MaxNodes)
           + " nodes answer; further ones are not kept (node " + Ipv4Text(event.address) + " \"" + event.shortName
           + "\")";
}

}  // namespace

ArtnetOutput::ArtnetOutput(const ArtnetSettings& settings, std::uint16_t firmwareVersion, Ipv4 address,
                           Ipv4 netmask, bool listening, Report report)
    : settings_(settings),
      firmwareVersion_(firmwareVersion),
      address_(address),
      netmask_(netmask),
      broadcast_(address | ~netmask),
      listening_(listening),
      discovers_(listening && settings_.unicast.empty() && !settings_.broadcast),
      report_(std::move(report)),
      nodes_(settings_.portAddresses, address, netmask),
      givenNodes_(settings_.unicast, settings_.portAddresses),
      random_(address ^ static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()))
{
}

void ArtnetOutput::received(std::span<const std::uint8_t> bytes, Ipv4 source, Ipv4 destination,
                            Clock::time_point now)
{
    if (!listening_)
        return;
    // The OpCode first: the ArtDmx of a busy network costs no more than this.
    const std::optional<std::uint16_t> opCode = ArtOpCode(bytes);
    if (opCode == ArtOpPoll) {
        takePoll(bytes, source, destination, now);
        return;
    }
    if (opCode != ArtOpPollReply || IsBridgeArtPollReply(bytes, address_, firmwareVersion_))
        return;
    const std::optional<ArtNodeReply> reply = ParseArtPollReply(bytes);
    if (!reply)
        return;
    if (!settings_.unicast.empty()) {
        if (const auto line = givenNodes_.takeReply(*reply, source, now))
            report_(*line);
    } else {
        note(nodes_.takeReply(*reply, source, now));
    }
}

void ArtnetOutput::takePoll(std::span<const std::uint8_t> bytes, Ipv4 source, Ipv4 destination, Clock::time_point now)
{
    if (!ParseArtPoll(bytes) || !IsHostAddress(source, address_, netmask_))
        return;
    // Every device answers a broadcast poll, the controller that sent it too: our own poll,
    // heard back, is answered to our own address like another program's on this PC, once (one
    // reply is due per poller, however often it polls meanwhile), and the reply, heard back in
    // turn, is told by its content and answers nothing. Each waits a while of its own so that
    // they do not all answer at once.
    if (pendingReplies_.contains(source) || pendingReplies_.size() >= MaxPendingReplies)
        return;
    if (const auto last = lastReplies_.find(source); last != lastReplies_.end() && now - last->second < ReplyInterval)
        return;
    using std::chrono::milliseconds;
    const bool broadcast = destination != address_;
    const auto spread = std::chrono::duration_cast<milliseconds>(MaxReplyDelay - PassPeriod).count();
    const milliseconds delay = broadcast ? milliseconds(random_() % spread) : milliseconds(0);
    pendingReplies_[source] = now + delay;
}

void ArtnetOutput::answerPolls(Clock::time_point now, const Transmit& answer)
{
    std::erase_if(lastReplies_, [&](const auto& last) { return now - last.second >= ReplyInterval; });
    std::size_t sent = 0;
    for (auto it = pendingReplies_.begin(); it != pendingReplies_.end() && sent < MaxRepliesPerPass;) {
        if (it->second > now) {
            ++it;
            continue;
        }
        // By unicast to the poller, in the subnet or beyond it, as Art-Net 4 asks.
        const ArtPollReplyPacket reply = EncodeArtPollReply(address_, firmwareVersion_, ++repliesSent_);
        answer(it->first, ArtNetPort, reply);
        lastReplies_[it->first] = now;
        ++sent;
        it = pendingReplies_.erase(it);
    }
}

void ArtnetOutput::poll(Clock::time_point now, const Transmit& transmit)
{
    if (nextPoll_ && now < *nextPoll_)
        return;
    if (settings_.unicast.empty()) {
        transmit(broadcast_, ArtNetPort, EncodeArtPoll());
    } else {
        // A node given by its address is asked in Targeted Mode for our Port-Addresses alone:
        // a node of many ports answers for those, not for all of them.
        const auto [bottom, top] = std::minmax(settings_.portAddresses[0], settings_.portAddresses[1]);
        const ArtTargetedPollPacket packet = EncodeArtPoll(bottom, top);
        for (const Ipv4 to : settings_.unicast)
            transmit(to, ArtNetPort, packet);
    }
    givenNodes_.polled(now);
    nextPoll_ = now + PollInterval;
}

ArtnetOutput::Clock::time_point ArtnetOutput::pass(Clock::time_point now, const Transmit& transmit,
                                                   const Transmit& answer)
{
    if (!listening_)
        return Clock::time_point::max();
    answerPolls(now, answer);
    poll(now, transmit);
    for (const std::string& line : givenNodes_.expire(now))
        report_(line);
    note(nodes_.expire(now));
    Clock::time_point next = std::min({*nextPoll_, givenNodes_.nextExpiry(), nodes_.nextExpiry()});
    for (const auto& [poller, due] : pendingReplies_)
        next = std::min(next, due);
    return next;
}

ArtnetOutput::Clock::time_point ArtnetOutput::send(const std::array<Levels, 2>* levels, Clock::time_point now,
                                                   const Transmit& transmit)
{
    if (!levels) {
        sending_ = false;
        return Clock::time_point::max();
    }
    if (!sending_)
        schedules_ = {};  // the first frame, or the first after a hold: at once
    sending_ = true;
    bool unicastSent = false;
    for (std::size_t u = 0; u < levels->size(); ++u) {
        if (!schedules_[u].due((*levels)[u], now))
            continue;
        sequences_[u] = NextArtDmxSequence(sequences_[u]);
        const ArtDmxPacket packet =
            EncodeArtDmx((*levels)[u], settings_.portAddresses[u], sequences_[u], static_cast<std::uint8_t>(u));
        for (const Ipv4 to : destinations(u)) {
            transmit(to, ArtNetPort, packet);
            ++universePackets_[u];
            unicastSent = unicastSent || !settings_.broadcast;
        }
    }
    // As Art-Net 4 has it: a controller unicasts its ArtDmx, then broadcasts one ArtSync, never
    // unicast, to the subnet's directed broadcast address; it uses ArtSync only with ArtDmx that
    // it unicasts, so none follows with --artnet-broadcast. One follows every wake that sent
    // ArtDmx, keep-alives included: a node that has gone without one for 4 s stops holding
    // ArtDmx for it.
    if (settings_.sync && unicastSent)
        transmit(broadcast_, ArtNetPort, EncodeArtSync());
    Clock::time_point next = Clock::time_point::max();
    for (const SendSchedule& schedule : schedules_)
        next = std::min(next, schedule.next());
    return next;
}

ArtnetOutput::Clock::time_point ArtnetOutput::changesFrom() const
{
    return std::min(schedules_[0].changesFrom(), schedules_[1].changesFrom());
}

std::vector<Ipv4> ArtnetOutput::destinations(std::size_t universe) const
{
    if (!settings_.unicast.empty())
        return settings_.unicast;
    if (settings_.broadcast)
        return {broadcast_};
    return nodes_.destinations(settings_.portAddresses[universe]);
}

void ArtnetOutput::note(const std::vector<ArtNodeEvent>& events)
{
    for (const ArtNodeEvent& event : events) {
        report_(eventLine(event, settings_.broadcast));
        // A node just found gets its universe in the next pass, not at the next keep-alive.
        if (event.kind == ArtNodeEvent::Kind::Found)
            for (std::size_t u = 0; u < schedules_.size(); ++u)
                if (settings_.portAddresses[u] == event.portAddress)
                    schedules_[u] = SendSchedule{};
    }
}

}  // namespace netdmx
