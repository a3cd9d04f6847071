#include "netdmx/nodeTable.h"

#include <algorithm>

#include "netdmx/ipv4.h"

namespace netdmx {

ArtNodeTable::ArtNodeTable(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask)
    : portAddresses_(portAddresses),
      network_(interfaceAddress & netmask),
      netmask_(netmask),
      broadcast_((interfaceAddress & netmask) | ~netmask)
{
}

bool ArtNodeTable::acceptable(Ipv4 address) const
{
    return IsUnicast(address) && (address & netmask_) == network_ && address != network_ && address != broadcast_;
}

void ArtNodeTable::addEvents(std::vector<ArtNodeEvent>& events, ArtNodeEvent::Kind kind, Ipv4 address,
                             const std::string& shortName, std::array<bool, 2> which) const
{
    for (std::size_t i = 0; i < which.size(); ++i)
        if (which[i])
            events.push_back({kind, address, shortName, portAddresses_[i]});
}

std::vector<ArtNodeEvent> ArtNodeTable::takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now)
{
    std::vector<ArtNodeEvent> events;
    if (!acceptable(source))
        return events;
    std::array<bool, 2> outputs{};
    for (const ArtNodePort& port : reply.ports)
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputs[i] = outputs[i] || (port.output && port.portAddress == portAddresses_[i]);
    const bool outputsOurs = outputs[0] || outputs[1];

    const Key key{source, reply.bindIndex};
    const auto known = nodes_.find(key);
    if (known == nodes_.end()) {
        if (!outputsOurs)
            return events;
        if (nodes_.size() >= MaxNodes) {
            if (!toldFull_) {
                toldFull_ = true;
                events.push_back({ArtNodeEvent::Kind::TableFull, source, reply.shortName,
                                  portAddresses_[outputs[0] ? 0 : 1]});
            }
            return events;
        }
        nodes_.emplace(key, Node{reply.shortName, outputs, now});
        addEvents(events, ArtNodeEvent::Kind::Found, source, reply.shortName, outputs);
        return events;
    }

    Node& node = known->second;
    node.shortName = reply.shortName;
    node.lastReply = now;
    addEvents(events, ArtNodeEvent::Kind::Dropped, source, reply.shortName,
              {node.outputs[0] && !outputs[0], node.outputs[1] && !outputs[1]});
    addEvents(events, ArtNodeEvent::Kind::Found, source, reply.shortName,
              {outputs[0] && !node.outputs[0], outputs[1] && !node.outputs[1]});
    node.outputs = outputs;
    if (!outputsOurs)
        nodes_.erase(known);
    return events;
}

std::vector<ArtNodeEvent> ArtNodeTable::expire(Clock::time_point now)
{
    std::vector<ArtNodeEvent> events;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (now - it->second.lastReply >= Lifetime) {
            const Node& node = it->second;
            addEvents(events, ArtNodeEvent::Kind::Dropped, it->first.first, node.shortName, node.outputs);
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    return events;
}

std::vector<Ipv4> ArtNodeTable::destinations(std::uint16_t portAddress) const
{
    std::vector<Ipv4> addresses;
    for (const auto& [key, node] : nodes_)
        for (std::size_t i = 0; i < portAddresses_.size(); ++i)
            if (node.outputs[i] && portAddresses_[i] == portAddress) {
                addresses.push_back(key.first);
                break;
            }
    // The map is ordered by address first: the nodes of one address (BindIndex) lie together.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    if (addresses.size() > MaxUnicastNodes)
        return {broadcast_};
    return addresses;
}

}  // namespace netdmx
