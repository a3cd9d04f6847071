#include "netdmx/sacnOutput.h"

namespace netdmx {

void SacnOutput::pass(const std::array<Levels, 2>* levels, Clock::time_point now, const Transmit& transmit)
{
    if (!levels) {
        terminate(transmit);
        return;
    }
    if (!streaming_)
        nextDiscovery_.reset();  // the streams start: their universes are announced at once
    streaming_ = *levels;
    for (std::size_t u = 0; u < levels->size(); ++u)
        if (schedules_[u].due((*levels)[u], now))
            send(u, (*levels)[u], false, transmit);
    if (setup_.unicast.empty() && (!nextDiscovery_ || now >= *nextDiscovery_)) {
        const std::vector<std::uint8_t> discovery = EncodeSacnDiscovery(setup_.cid, setup_.sourceName, setup_.universes);
        transmit(SacnDiscoveryAddress, SacnPort, discovery);
        nextDiscovery_ = now + DiscoveryInterval;
    }
}

void SacnOutput::terminate(const Transmit& transmit)
{
    if (!streaming_)
        return;
    for (int i = 0; i < TerminationPackets; ++i)
        for (std::size_t u = 0; u < streaming_->size(); ++u)
            send(u, (*streaming_)[u], true, transmit);
    streaming_.reset();
    schedules_ = {};
}

void SacnOutput::send(std::size_t universe, const Levels& levels, bool terminated, const Transmit& transmit)
{
    SacnDataHeader header;
    header.cid = setup_.cid;
    header.sourceName = setup_.sourceName;
    header.priority = setup_.priority;
    header.sequence = sequences_[universe].next();
    header.preview = setup_.preview;
    header.streamTerminated = terminated;
    header.universe = setup_.universes[universe];
    const SacnDataPacket packet = EncodeSacnData(header, levels);
    if (setup_.unicast.empty()) {
        transmit(SacnMulticastAddress(header.universe), SacnPort, packet);
        return;
    }
    for (const Ipv4 address : setup_.unicast)
        transmit(address, SacnPort, packet);
}

}  // namespace netdmx
