#include "netdmx/nodeTable.h"

#include <algorithm>

#include "netdmx/ipv4.h"

namespace netdmx {

ArtNodeTable::ArtNodeTable(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask)
    : portAddresses_(portAddresses), interfaceAddress_(interfaceAddress), netmask_(netmask)
{
}

ArtNodeTable::Outputs ArtNodeTable::Node::outputs() const
{
    Outputs all{};
    for (const auto& [bindIndex, part] : parts)
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = all[i] || part.outputs[i];
    return all;
}

ArtNodeTable::Outputs ArtNodeTable::oursIn(const ArtNodeReply& reply) const
{
    Outputs outputs{};
    for (const ArtNodePort& port : reply.ports)
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputs[i] = outputs[i] || (port.output && port.portAddress == portAddresses_[i]);
    return outputs;
}

void ArtNodeTable::addChanges(std::vector<ArtNodeEvent>& events, Ipv4 address, const std::string& shortName,
                              Outputs before, Outputs after) const
{
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] && !after[i])
            events.push_back({ArtNodeEvent::Kind::Dropped, address, shortName, portAddresses_[i]});
    for (std::size_t i = 0; i < before.size(); ++i)
        if (after[i] && !before[i])
            events.push_back({ArtNodeEvent::Kind::Found, address, shortName, portAddresses_[i]});
}

std::vector<ArtNodeEvent> ArtNodeTable::takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now)
{
    std::vector<ArtNodeEvent> events;
    if (!IsHostAddress(source, interfaceAddress_, netmask_) || !InSubnet(source, interfaceAddress_, netmask_))
        return events;
    const Outputs outputs = oursIn(reply);
    const bool outputsOurs = outputs[0] || outputs[1];
    const auto firstOfOurs = [&] { return portAddresses_[outputs[0] ? 0 : 1]; };

    auto known = nodes_.find(source);
    if (known == nodes_.end()) {
        if (!outputsOurs)
            return events;
        if (nodes_.size() >= MaxNodes) {
            if (!toldFull_) {
                toldFull_ = true;
                events.push_back({ArtNodeEvent::Kind::TableFull, source, reply.shortName, firstOfOurs()});
            }
            return events;
        }
        known = nodes_.emplace(source, Node{}).first;
    }

    Node& node = known->second;
    const Outputs before = node.outputs();
    const auto part = node.parts.find(reply.bindIndex);
    if (part != node.parts.end()) {
        if (outputsOurs)
            part->second = {outputs, now};
        else
            node.parts.erase(part);
    } else if (outputsOurs) {
        if (node.parts.size() < MaxPartsPerNode) {
            node.parts.emplace(reply.bindIndex, Part{outputs, now});
        } else if (!node.toldPartsFull) {
            node.toldPartsFull = true;
            events.push_back({ArtNodeEvent::Kind::PartsFull, source, reply.shortName, firstOfOurs()});
        }
    }
    node.shortName = reply.shortName;
    node.longName = reply.longName;
    addChanges(events, source, node.shortName, before, node.outputs());
    if (node.parts.empty())
        nodes_.erase(known);
    return events;
}

std::vector<ArtNodeEvent> ArtNodeTable::expire(Clock::time_point now)
{
    std::vector<ArtNodeEvent> events;
    for (auto node = nodes_.begin(); node != nodes_.end();) {
        const Outputs before = node->second.outputs();
        std::erase_if(node->second.parts, [&](const auto& part) { return now - part.second.lastReply >= Lifetime; });
        addChanges(events, node->first, node->second.shortName, before, node->second.outputs());
        node = node->second.parts.empty() ? nodes_.erase(node) : std::next(node);
    }
    return events;
}

ArtNodeTable::Clock::time_point ArtNodeTable::nextExpiry() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [address, node] : nodes_)
        for (const auto& [bindIndex, part] : node.parts)
            next = std::min(next, part.lastReply + Lifetime);
    return next;
}

std::vector<Ipv4> ArtNodeTable::destinations(std::uint16_t portAddress) const
{
    std::vector<Ipv4> addresses;
    for (std::size_t i = 0; i < portAddresses_.size(); ++i) {
        if (portAddresses_[i] != portAddress)
            continue;
        for (const auto& [address, node] : nodes_)
            if (node.outputs()[i])
                addresses.push_back(address);
        break;
    }
    return addresses;
}

std::vector<ArtNodeSeen> ArtNodeTable::seen() const
{
    std::vector<ArtNodeSeen> seen;
    for (const auto& [address, node] : nodes_) {
        ArtNodeSeen& one = seen.emplace_back(ArtNodeSeen{address, node.shortName, node.longName, {}});
        const Outputs outputs = node.outputs();
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i])
                one.portAddresses.push_back(portAddresses_[i]);
    }
    return seen;
}

std::string ArtNodeTable::shortName(Ipv4 address) const
{
    const auto node = nodes_.find(address);
    return node == nodes_.end() ? std::string() : node->second.shortName;
}

}  // namespace netdmx
