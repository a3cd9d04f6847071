// Fuzz target: datagrams of any size and content handed to the Art-Net parsers, the replies fed
// to a node table from chosen sources while the time moves on, every datagram to an Art-Net
// output as its thread hands them on, and the ArtDmx among them to the lines about other
// controllers. Checks that only packets with the Art-Net ID and the right
// OpCode, length and version are taken, that what they give is what lies at the document's
// offsets (a short name of at most 17 printable bytes, at most 4 ports of 15-bit Port-Addresses,
// output only where PortTypes says DMX512 out), that the table never holds more than 256 nodes,
// never sends to a refused address, says "found" and "dropped" in pairs, "full" once and "too many
// parts" once a node, and is empty 10 s after the last reply; and that the output answers at most
// four polls a pass, each to a host address; that an ArtDmx is taken only with the ID, OpCode,
// version 14 or later, a Net of 7 bits and a Length of 1 to 512 that the datagram holds, and that
// a line about another controller comes only from one at another address than ours, on one of our
// Port-Addresses.
//
// Input: a 9-byte set-up (interface address, prefix length modulo 33, the two Port-Addresses,
// high bytes first), then records, each led by a kind byte (modulo 3):
//   0  time: 2 bytes, in 10 ms steps; then the table expires and the output makes a pass
//   1  datagram: 2-byte length, the bytes, then a source byte: modulo 3, 0 the packet's IP
//      field, 1 a host of the subnet (2 more bytes), 2 any address (4 more bytes)
//   2  burst: 1 byte n; the last reply again from the n addresses after the last source (512
//      such replies in all at most)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzzInput.h"
#include "invariant.h"
#include "netdmx/artnetOutput.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/ipv4.h"
#include "netdmx/nodeTable.h"
#include "netdmx/otherSources.h"

namespace {

using netdmx::ArtNodeEvent;
using netdmx::ArtNodeTable;
using netdmx::Ipv4;

const std::array<std::uint8_t, 8> ArtNetId{'A', 'r', 't', '-', 'N', 'e', 't', 0};

bool isArtNet(const std::vector<std::uint8_t>& d, std::uint8_t opCodeHigh)
{
    return d.size() >= 10 && std::equal(ArtNetId.begin(), ArtNetId.end(), d.begin()) && d[8] == 0x00
           && d[9] == opCodeHigh;
}

std::uint8_t at(const std::vector<std::uint8_t>& d, std::size_t i)
{
    return i < d.size() ? d[i] : 0;
}

// The rules of the two parsers, read from the bytes at the Art-Net 4 offsets.
void checkParsers(const std::vector<std::uint8_t>& datagram, const std::optional<netdmx::ArtPollRequest>& poll,
                  const std::optional<netdmx::ArtNodeReply>& reply)
{
    if (poll.has_value()
        != (datagram.size() >= 14 && isArtNet(datagram, 0x20) && (datagram[10] << 8 | datagram[11]) >= 14))
        invariantBroken("an ArtPoll taken or left against its ID, OpCode, length or version");
    if (reply.has_value() != (datagram.size() >= 207 && isArtNet(datagram, 0x21)))
        invariantBroken("an ArtPollReply taken or left against its ID, OpCode or length");
    if (poll && (poll->flags != at(datagram, 12) || poll->diagPriority != at(datagram, 13)))
        invariantBroken("ArtPoll Flags or DiagPriority not from bytes 12 and 13");
    if (!reply)
        return;
    const Ipv4 ip = Ipv4{datagram[10]} << 24 | Ipv4{datagram[11]} << 16 | Ipv4{datagram[12]} << 8 | datagram[13];
    if (reply->address != ip || reply->netSwitch != datagram[18] || reply->subSwitch != datagram[19]
        || reply->bindIndex != at(datagram, 211))
        invariantBroken("ArtPollReply IP, switches or BindIndex not from their offsets");
    // ShortName: up to its NUL, at most 17 bytes, anything but printable ASCII as '?'.
    std::string name;
    for (std::size_t i = 26; i < 26 + 17 && datagram[i] != 0; ++i)
        name.push_back(datagram[i] >= 0x20 && datagram[i] < 0x7F ? static_cast<char>(datagram[i]) : '?');
    if (reply->shortName != name)
        invariantBroken("a short name other than ShortName's printable bytes up to its NUL, at most 17");
    const std::size_t numPorts = std::size_t{datagram[172]} << 8 | datagram[173];
    if (reply->ports.size() != std::min<std::size_t>(numPorts, 4))
        invariantBroken("not min(NumPorts, 4) ports");
    for (std::size_t i = 0; i < reply->ports.size(); ++i) {
        const auto expected = static_cast<std::uint16_t>((datagram[18] & 0x7F) << 8 | (datagram[19] & 0x0F) << 4
                                                         | (datagram[190 + i] & 0x0F));
        if (reply->ports[i].portAddress != expected || reply->ports[i].portAddress > netdmx::MaxPortAddress)
            invariantBroken("a Port-Address not made of NetSwitch, SubSwitch and SwOut");
        if (reply->ports[i].output != ((datagram[174 + i] & 0x80) != 0 && (datagram[174 + i] & 0x3F) == 0))
            invariantBroken("an output port that PortTypes does not make one of DMX512");
    }
}

// The ArtDmx parser's rules, from the bytes at the Art-Net 4 offsets.
void checkArtDmx(const std::vector<std::uint8_t>& d, const std::optional<netdmx::ArtDmxReceived>& dmx)
{
    const unsigned length = d.size() >= 18 ? unsigned{d[16]} << 8 | d[17] : 0;
    const bool taken = d.size() >= 18 && isArtNet(d, 0x50) && (d[10] << 8 | d[11]) >= 14 && d[15] <= 0x7F
                       && length >= 1 && length <= 512 && d.size() >= 18 + length;
    if (dmx.has_value() != taken)
        invariantBroken("an ArtDmx taken or left against its ID, OpCode, version, Net or Length");
    if (dmx && (dmx->portAddress != (d[15] << 8 | d[14]) || dmx->length != length || dmx->sequence != d[12]
                || dmx->physical != d[13]))
        invariantBroken("ArtDmx fields not from their offsets");
}

// Everything the table says, checked against the rules it must keep.
class TableWatch {
public:
    TableWatch(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask)
        : table_(portAddresses, interfaceAddress, netmask),
          portAddresses_(portAddresses),
          network_(interfaceAddress & netmask),
          netmask_(netmask),
          broadcast_(network_ | ~netmask)
    {
    }

    void take(const netdmx::ArtNodeReply& reply, Ipv4 source, ArtNodeTable::Clock::time_point now)
    {
        const std::size_t before = table_.size();
        const auto events = table_.takeReply(reply, source, now);
        for (const ArtNodeEvent& event : events) {
            if (event.address != source)
                invariantBroken("an event for another address than the reply's source");
            if (event.kind == ArtNodeEvent::Kind::TableFull && before < ArtNodeTable::MaxNodes)
                invariantBroken("full before 256 nodes");
        }
        checkEvents(events);
    }

    void expire(ArtNodeTable::Clock::time_point now) { checkEvents(table_.expire(now)); }

    // The size and the destinations; after each record, not after each reply of a burst, which
    // would make long inputs slow.
    void checkTable() const
    {
        if (table_.size() > ArtNodeTable::MaxNodes)
            invariantBroken("more than 256 nodes");
        for (const std::uint16_t portAddress : portAddresses_) {
            const std::vector<Ipv4> to = table_.destinations(portAddress);
            if (to.size() > ArtNodeTable::MaxNodes)
                invariantBroken("unicast to more nodes than the table holds");
            if (!std::is_sorted(to.begin(), to.end()) || std::adjacent_find(to.begin(), to.end()) != to.end())
                invariantBroken("destinations not ascending and each once");
            for (const Ipv4 destination : to)
                if (!acceptable(destination))
                    invariantBroken("a destination that is a refused address");
        }
    }

    // After the last reply's lifetime: every node dropped, every "found" matched by a "dropped".
    void checkEmptiedAt(ArtNodeTable::Clock::time_point now)
    {
        expire(now);
        checkTable();
        if (table_.size() != 0)
            invariantBroken("nodes left 10 s after the last reply");
        for (const auto& [key, count] : shown_)
            if (count != 0)
                invariantBroken("a node found but never dropped");
    }

private:
    bool acceptable(Ipv4 a) const
    {
        return a != 0 && a != 0xFFFFFFFF && (a >> 28) != 0xE && (a & netmask_) == network_ && a != network_
               && a != broadcast_;
    }

    void checkEvents(const std::vector<ArtNodeEvent>& events)
    {
        for (const ArtNodeEvent& event : events) {
            if (event.portAddress != portAddresses_[0] && event.portAddress != portAddresses_[1])
                invariantBroken("an event for a Port-Address not ours");
            if (!acceptable(event.address))
                invariantBroken("an event for a refused address");
            if (event.shortName.size() > 17)
                invariantBroken("an event with a short name longer than 17 bytes");
            int& count = shown_[{event.address, event.portAddress}];
            switch (event.kind) {
            case ArtNodeEvent::Kind::Found: ++count; break;
            case ArtNodeEvent::Kind::Dropped:
                if (--count < 0)
                    invariantBroken("dropped without being found");
                break;
            case ArtNodeEvent::Kind::TableFull:
                if (toldFull_)
                    invariantBroken("told twice that the table is full");
                toldFull_ = true;
                break;
            case ArtNodeEvent::Kind::PartsFull:
                if (!toldPartsFull_.insert(event.address).second)
                    invariantBroken("told twice that a node has too many parts");
                break;
            }
        }
    }

    ArtNodeTable table_;
    const std::array<std::uint16_t, 2> portAddresses_;
    const Ipv4 network_;
    const Ipv4 netmask_;
    const Ipv4 broadcast_;
    std::map<std::pair<Ipv4, std::uint16_t>, int> shown_;  // found less dropped
    bool toldFull_ = false;
    std::set<Ipv4> toldPartsFull_;
};

// An Art-Net output in discovery, fed every datagram; its answers are counted and checked.
class OutputWatch {
public:
    OutputWatch(std::array<std::uint16_t, 2> portAddresses, Ipv4 interfaceAddress, Ipv4 netmask)
        : address_(interfaceAddress),
          netmask_(netmask),
          output_(settings(portAddresses), 0, interfaceAddress, netmask, true, [](const std::string&) {})
    {
    }

    void received(std::span<const std::uint8_t> datagram, Ipv4 source, ArtNodeTable::Clock::time_point now)
    {
        output_.received(datagram, source, address_, now);
    }
    void pass(ArtNodeTable::Clock::time_point now)
    {
        std::size_t answers = 0;
        const netdmx::Transmit ignore = [](Ipv4, int, std::span<const std::uint8_t>) {};
        const netdmx::Transmit answer = [&](Ipv4 to, int, std::span<const std::uint8_t>) {
            if (!netdmx::IsHostAddress(to, address_, netmask_))
                invariantBroken("an answer to a poll sent to a broadcast, multicast, network or zero address");
            ++answers;
        };
        output_.pass(now, ignore, answer);
        output_.send(&levels_, now, ignore);
        if (answers > netdmx::ArtnetOutput::MaxRepliesPerPass)
            invariantBroken("more than four answers in a pass");
    }

private:
    static netdmx::ArtnetSettings settings(std::array<std::uint16_t, 2> portAddresses)
    {
        netdmx::ArtnetSettings settings;
        settings.portAddresses = portAddresses;
        return settings;
    }

    const Ipv4 address_;
    const Ipv4 netmask_;
    netdmx::ArtnetOutput output_;
    const std::array<netdmx::Levels, 2> levels_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const Ipv4 interfaceAddress = input.bigEndian(4);
    const int prefix = input.byte() % 33;
    const Ipv4 netmask = prefix == 0 ? 0 : ~Ipv4{0} << (32 - prefix);
    std::array<std::uint16_t, 2> portAddresses{};
    for (auto& portAddress : portAddresses)
        portAddress = static_cast<std::uint16_t>(input.bigEndian(2) & netdmx::MaxPortAddress);
    TableWatch watch(portAddresses, interfaceAddress, netmask);
    OutputWatch output(portAddresses, interfaceAddress, netmask);
    int told = 0;
    netdmx::OtherSources others(
        std::nullopt, portAddresses, [&](const std::string&) { ++told; }, [](Ipv4) { return std::string(); });
    others.atInterface(interfaceAddress, true);

    auto now = ArtNodeTable::Clock::time_point{};
    std::optional<netdmx::ArtNodeReply> lastReply;
    Ipv4 lastSource = 0;
    // Enough replies in bursts to fill the table twice over, and no more: inputs stay fast.
    int burstBudget = 2 * static_cast<int>(ArtNodeTable::MaxNodes);
    while (!input.empty()) {
        switch (input.byte() % 3) {
        case 0:
            now += std::chrono::milliseconds(10) * input.bigEndian(2);
            watch.expire(now);
            output.pass(now);
            others.expire(now);
            break;
        case 1: {
            const std::vector<std::uint8_t> bytes = input.bytes(input.bigEndian(2));
            // A datagram the size of its contents: any read past its end is a finding.
            const std::size_t n = bytes.size();
            std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(n, 1)]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            const std::span<const std::uint8_t> datagram(exact.get(), n);
            const auto poll = netdmx::ParseArtPoll(datagram);
            const auto reply = netdmx::ParseArtPollReply(datagram);
            checkParsers(bytes, poll, reply);
            const std::uint8_t sourceKind = input.byte() % 3;
            Ipv4 source = interfaceAddress;
            if (sourceKind == 0)
                source = reply ? reply->address : interfaceAddress;
            else if (sourceKind == 1)
                source = (interfaceAddress & netmask) | (input.bigEndian(2) & ~netmask);
            else
                source = input.bigEndian(4);
            output.received(datagram, source, now);
            const auto dmx = netdmx::ParseArtDmx(datagram);
            checkArtDmx(bytes, dmx);
            const int before = told;
            others.artDmx(datagram, source, now);
            if (told != before
                && !(dmx && source != interfaceAddress
                     && (dmx->portAddress == portAddresses[0] || dmx->portAddress == portAddresses[1])))
                invariantBroken("a line about another controller not at another address on our Port-Address");
            if (!reply)
                break;
            lastSource = source;
            lastReply = reply;
            watch.take(*reply, lastSource, now);
            break;
        }
        default: {
            const int count = std::min<int>(input.byte(), burstBudget);
            burstBudget -= count;
            for (int i = 0; lastReply && i < count; ++i)
                watch.take(*lastReply, ++lastSource, now);
            break;
        }
        }
        watch.checkTable();
    }
    watch.checkEmptiedAt(now + ArtNodeTable::Lifetime);

    // The bridge's own reply parses as what it is, wherever it stands.
    const auto own = netdmx::ParseArtPollReply(netdmx::EncodeArtPollReply(interfaceAddress, 0x0100, 1));
    if (!own || own->address != interfaceAddress || own->shortName != "LumetoNet bridge" || own->bindIndex != 1
        || !own->ports.empty())
        invariantBroken("the bridge's own reply does not parse as itself");
    return 0;
}
