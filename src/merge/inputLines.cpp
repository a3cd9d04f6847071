/*
 * Turns an InputChange into one log line whose wording follows the protocol: an sACN source is
 * told by its name and CID with its universe, an Art-Net controller by its address with its
 * Port-Address.
 */
#include "merge/inputLines.h"

namespace merge {

namespace {

std::string seconds(SourceTable::Clock::duration timeout)
{
    // Whole tenths, cut off and not rounded, with the decimal left out when it is 0: 2500 ms gives
    // 25 and "2.5 s", 10 s gives 100 and "10 s".
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10)) + " s";
}

}  // namespace

std::string ProtocolName(InputProtocol protocol)
{
    return protocol == InputProtocol::Sacn ? "sACN" : "Art-Net";
}

std::string SourceId(const InputSourceInfo& source)
{
    return source.protocol == InputProtocol::Sacn ? netdmx::UuidText(source.cid) : netdmx::Ipv4Text(source.address);
}

std::string InputChangeLine(const InputChange& change)
{
    const InputSourceInfo& source = change.source;
    const bool sacn = source.protocol == InputProtocol::Sacn;
    const std::string lead = ProtocolName(source.protocol) + " input: ";
    const std::string who = sacn ? "console \"" + source.name + "\" (CID " + SourceId(source) + ")"
                                 : "console " + SourceId(source);
    const std::string input = (sacn ? "universe " : "Port-Address ") + std::to_string(source.inputUniverse);
    // Read from the table's constants, so the wait told in the line stays the one that the table
    // applies.
    const std::string timeout = seconds(sacn ? SourceTable::SacnTimeout : SourceTable::ArtnetTimeout);
    switch (change.kind) {
    case InputChange::Kind::Live:
        return lead + who + " on " + input + " feeds universe " + std::to_string(source.universe + 1) + " at priority "
               + std::to_string(source.priority);
    case InputChange::Kind::Gone:
        return lead + who + " has gone from " + input + " (silent for " + timeout + ")";
    case InputChange::Kind::Ended:
        return lead + who + " has gone from " + input + " (it ended its stream)";
    // Full leaves the switch for the return below it; its source is the one that was refused, not
    // one that the table keeps.
    case InputChange::Kind::Full:
        break;
    }
    return lead + "more than " + std::to_string(SourceTable::MaxPerUniverse) + " consoles send " + input
           + "; the others are ignored until there is room and none has come for " + timeout + " (" + who + ")";
}

}  // namespace merge
