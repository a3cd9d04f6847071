#include "netdmx/otherSources.h"

#include <algorithm>

#include "netdmx/artnetPacket.h"
#include "netdmx/sacnParse.h"

namespace netdmx {

namespace {

SourceKey keyOf(Ipv4 address)
{
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

std::string seconds(OtherSources::Clock::duration timeout)
{
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10)) + " s";
}

}  // namespace

OtherSources::OtherSources(const std::optional<SacnOurs>& sacn,
                           const std::optional<std::array<std::uint16_t, 2>>& portAddresses, Report report,
                           NodeName nodeName)
    : ownCid_(sacn ? std::optional(sacn->cid) : std::nullopt),
      sacnUniverses_(sacn ? std::optional(Ours{sacn->universes}) : std::nullopt),
      portAddresses_(portAddresses ? std::optional(Ours{*portAddresses}) : std::nullopt),
      report_(std::move(report)),
      nodeName_(std::move(nodeName))
{
}

void OtherSources::atInterface(Ipv4 address, bool artnetListening)
{
    address_ = address;
    artnetListening_ = artnetListening;
}

void OtherSources::sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    if (!ownCid_)
        return;
    const std::optional<SacnDataReceived> packet = ParseSacnData(bytes);
    // Our own packets come back to us by multicast: the same CID.
    if (!packet || packet->cid == *ownCid_ || !sacnUniverses_->contains(packet->universe))
        return;
    if (packet->streamTerminated) {
        if (const auto event = sacnWatch_.ended(packet->cid, packet->universe))
            tell(*event, true);
        return;
    }
    const std::string details = "\"" + packet->sourceName + "\" (CID " + UuidText(packet->cid) + ", priority "
                                + std::to_string(packet->priority) + (packet->preview ? ", preview data)" : ")");
    if (const auto event = sacnWatch_.heard(packet->cid, packet->universe, details, now))
        tell(*event, true);
}

void OtherSources::artDmx(std::span<const std::uint8_t> bytes, Ipv4 source, Clock::time_point now)
{
    if (!portAddresses_ || !artnetListening_ || source == address_)
        return;
    const std::optional<ArtDmxReceived> packet = ParseArtDmx(bytes);
    if (!packet || !portAddresses_->contains(packet->portAddress))
        return;
    const std::string name = nodeName_(source);
    const std::string details = Ipv4Text(source) + (name.empty() ? "" : " \"" + name + "\"");
    if (const auto event = artnetWatch_.heard(keyOf(source), packet->portAddress, details, now))
        tell(*event, false);
}

void OtherSources::expire(Clock::time_point now)
{
    for (const SourceEvent& event : sacnWatch_.expire(now))
        tell(event, true);
    for (const SourceEvent& event : artnetWatch_.expire(now))
        tell(event, false);
}

OtherSources::Clock::time_point OtherSources::nextExpiry() const
{
    return std::min(sacnWatch_.nextExpiry(), artnetWatch_.nextExpiry());
}

void OtherSources::tell(const SourceEvent& event, bool sacn)
{
    const std::string protocol = sacn ? "sACN: " : "Art-Net: ";
    const std::string other = sacn ? "source " : "controller ";
    const std::string universe = (sacn ? "universe " : "Port-Address ") + std::to_string(event.universe);
    switch (event.kind) {
    case SourceEvent::Kind::Appeared:
        report_(protocol + "another " + other + "sends " + universe + " too: " + event.details);
        return;
    case SourceEvent::Kind::Gone:
        report_(protocol + "the other " + other + event.details + " has gone from " + universe + " (silent for "
                + seconds(sacn ? SacnTimeout : ArtnetTimeout) + ")");
        return;
    case SourceEvent::Kind::Ended:
        report_(protocol + "the other " + other + event.details + " has gone from " + universe
                + " (it ended its stream)");
        return;
    case SourceEvent::Kind::Full:
        break;
    }
    report_(protocol + "more than " + std::to_string(SourceWatch::MaxSources) + " other " + (sacn ? "sources" : "controllers")
            + " send our " + (sacn ? "universes" : "Port-Addresses") + "; new ones are not told until all have been quiet for "
            + seconds(sacn ? SacnTimeout : ArtnetTimeout) + " (" + event.details + " on " + universe + ")");
}

}  // namespace netdmx
