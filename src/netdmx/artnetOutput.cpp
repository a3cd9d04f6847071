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

ArtnetOutput::ArtnetOutput(ArtnetSetup setup, Ipv4 address, Ipv4 netmask, bool listening, Report report)
    : setup_(std::move(setup)),
      address_(address),
      netmask_(netmask),
      broadcast_(address | ~netmask),
      listening_(listening),
      discovers_(listening && setup_.unicast.empty() && !setup_.broadcast),
      report_(std::move(report)),
      nodes_(setup_.portAddresses, address, netmask),
      givenNodes_(setup_.unicast, setup_.portAddresses),
      random_(address ^ static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()))
{
}

void ArtnetOutput::received(std::span<const std::uint8_t> bytes, Ipv4 source, int sourcePort, Ipv4 destination,
                            Clock::time_point now)
{
    if (!listening_)
        return;
    // The OpCode first: the ArtDmx of a busy network costs no more than this.
    const std::optional<std::uint16_t> opCode = ArtOpCode(bytes);
    if (opCode == ArtOpPoll) {
        takePoll(bytes, source, sourcePort, destination, now);
        return;
    }
    if (opCode != ArtOpPollReply || IsBridgeArtPollReply(bytes, address_, setup_.firmwareVersion))
        return;
    const std::optional<ArtNodeReply> reply = ParseArtPollReply(bytes);
    if (!reply)
        return;
    if (!setup_.unicast.empty()) {
        if (const auto line = givenNodes_.takeReply(*reply, source, now))
            report_(*line);
    } else {
        note(nodes_.takeReply(*reply, source, now));
    }
}

void ArtnetOutput::takePoll(std::span<const std::uint8_t> bytes, Ipv4 source, int sourcePort, Ipv4 destination,
                            Clock::time_point now)
{
    if (!ParseArtPoll(bytes) || !IsHostAddress(source, address_, netmask_))
        return;
    // Our own poll, heard back: the same bytes from our address and port, as often as we sent it.
    // Another program on this PC polls from the same address and is answered like any other.
    const ArtPollPacket own = EncodeArtPoll();
    if (source == address_ && sourcePort == ArtNetPort && ownPollsUnheard_ > 0 && now < ownPollsHeardUntil_
        && std::ranges::equal(bytes, own)) {
        --ownPollsUnheard_;
        return;
    }
    // Every device answers a broadcast poll: each waits a while of its own so that they do not
    // all answer at once. One reply is due per poller, however often it polls meanwhile.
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
        const ArtPollReplyPacket reply = EncodeArtPollReply(address_, setup_.firmwareVersion, ++repliesSent_);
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
    const ArtPollPacket packet = EncodeArtPoll();
    const std::vector<Ipv4> pollees = setup_.unicast.empty() ? std::vector<Ipv4>{broadcast_} : setup_.unicast;
    for (const Ipv4 to : pollees)
        transmit(to, ArtNetPort, packet);
    ownPollsUnheard_ = static_cast<int>(pollees.size());
    ownPollsHeardUntil_ = now + std::chrono::seconds(1);
    givenNodes_.polled(now);
    nextPoll_ = now + PollInterval;
}

void ArtnetOutput::pass(Clock::time_point now, const Transmit& transmit, const Transmit& answer)
{
    if (!listening_)
        return;
    answerPolls(now, answer);
    poll(now, transmit);
    for (const std::string& line : givenNodes_.expire(now))
        report_(line);
    note(nodes_.expire(now));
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
    bool broadcastSent = false;
    for (std::size_t u = 0; u < levels->size(); ++u) {
        if (!schedules_[u].due((*levels)[u], now))
            continue;
        sequences_[u] = NextArtDmxSequence(sequences_[u]);
        const ArtDmxPacket packet =
            EncodeArtDmx((*levels)[u], setup_.portAddresses[u], sequences_[u], static_cast<std::uint8_t>(u));
        for (const Ipv4 to : destinations(u)) {
            transmit(to, ArtNetPort, packet);
            (to == broadcast_ ? broadcastSent : unicastSent) = true;
        }
    }
    // As Art-Net 4 has it: a controller unicasts its ArtDmx, then broadcasts one ArtSync, never
    // unicast, to the subnet's directed broadcast address; it uses ArtSync only with ArtDmx that
    // it unicasts, so none follows ArtDmx that went by broadcast (--artnet-broadcast, or a
    // universe that too many nodes output). One follows every wake that sent ArtDmx, keep-alives
    // included: a node that has gone without one for 4 s stops holding ArtDmx for it.
    if (setup_.sync && unicastSent && !broadcastSent)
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
    if (!setup_.unicast.empty())
        return setup_.unicast;
    if (setup_.broadcast)
        return {broadcast_};
    return nodes_.destinations(setup_.portAddresses[universe]);
}

void ArtnetOutput::note(const std::vector<ArtNodeEvent>& events)
{
    for (const ArtNodeEvent& event : events) {
        report_(eventLine(event, setup_.broadcast));
        // A node just found gets its universe in the next pass, not at the next keep-alive.
        if (event.kind == ArtNodeEvent::Kind::Found)
            for (std::size_t u = 0; u < schedules_.size(); ++u)
                if (setup_.portAddresses[u] == event.portAddress)
                    schedules_[u] = SendSchedule{};
    }
}

}  // namespace netdmx
