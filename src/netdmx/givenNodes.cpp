#include "netdmx/givenNodes.h"

#include <algorithm>

#include "netdmx/ipv4.h"

namespace netdmx {

GivenNodes::GivenNodes(const std::vector<Ipv4>& addresses, std::array<std::uint16_t, 2> portAddresses)
    : portAddresses_(portAddresses)
{
    for (const Ipv4 address : addresses)
        nodes_[address];
}

void GivenNodes::polled(Clock::time_point now)
{
    for (auto& [address, node] : nodes_)
        if (!node.heard)
            node.heard = now;
}

std::optional<std::string> GivenNodes::takeReply(const ArtNodeReply& reply, Ipv4 source, Clock::time_point now)
{
    const auto known = nodes_.find(source);
    if (known == nodes_.end())
        return std::nullopt;
    Node& node = known->second;
    std::array<bool, 2> outputs{};
    for (const ArtNodePort& port : reply.ports)
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputs[i] = outputs[i] || (port.output && port.portAddress == portAddresses_[i]);
    const bool news = !node.answering || outputs != node.outputs;
    node.heard = now;
    node.answering = true;
    node.toldSilent = false;
    node.shortName = reply.shortName;
    node.longName = reply.longName;
    node.outputs = outputs;
    if (!news)
        return std::nullopt;
    const std::string line = "Art-Net: node " + Ipv4Text(source) + " \"" + reply.shortName + "\" found";
    const auto number = [&](std::size_t i) { return std::to_string(portAddresses_[i]); };
    if (outputs[0] && outputs[1])
        return line + ", Port-Addresses " + number(0) + " and " + number(1);
    if (outputs[0] || outputs[1])
        return line + ", Port-Address " + number(outputs[0] ? 0 : 1);
    return line + ", but it outputs neither Port-Address " + number(0) + " nor " + number(1);
}

std::vector<std::string> GivenNodes::expire(Clock::time_point now)
{
    std::vector<std::string> lines;
    const std::string silence = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Silence).count());
    for (auto& [address, node] : nodes_) {
        if (node.toldSilent || !node.heard || now - *node.heard < Silence)
            continue;
        lines.push_back("Art-Net: node " + Ipv4Text(address)
                        + (node.answering ? " \"" + node.shortName + "\" silent for " + silence + " s" : " does not answer polls")
                        + "; it still gets its data");
        node.answering = false;
        node.toldSilent = true;
    }
    return lines;
}

GivenNodes::Clock::time_point GivenNodes::nextExpiry() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [address, node] : nodes_)
        if (node.heard && !node.toldSilent)
            next = std::min(next, *node.heard + Silence);
    return next;
}

std::vector<ArtNodeSeen> GivenNodes::seen() const
{
    std::vector<ArtNodeSeen> seen;
    for (const auto& [address, node] : nodes_) {
        if (!node.answering)
            continue;
        ArtNodeSeen& one = seen.emplace_back(ArtNodeSeen{address, node.shortName, node.longName, {}});
        for (std::size_t i = 0; i < node.outputs.size(); ++i)
            if (node.outputs[i])
                one.portAddresses.push_back(portAddresses_[i]);
    }
    return seen;
}

}  // namespace netdmx
