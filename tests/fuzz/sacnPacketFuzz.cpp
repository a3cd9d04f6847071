// Fuzz target: datagrams of any size and content handed to the parser of arriving E1.31 data
// packets, what it takes fed to a watch of other sources while the time moves on, and every
// datagram to the other-source lines as the output's thread hands them on. Checks that exactly
// the well-formed data packets are taken (the preamble, identifier, flags and lengths that run to
// the packet's end, the vectors, priority at most 200, universe 1..63999, the DMP fields), that
// what they give lies at E1.31's offsets (a source name of at most 63 printable bytes), that the
// watch never holds more than its size, says "appeared" before "gone" or "ended" and each once,
// "full" only again after it has emptied, and is empty a timeout after the last packet; and that
// no line tells of the bridge's own CID, of another universe or of a packet not taken.
//
// Input: a 4-byte set-up (our two universes, high bytes first), then records, each led by a kind
// byte (modulo 3):
//   0  time: 2 bytes, in 10 ms steps; then the watch and the lines look for silent sources
//   1  datagram: 2-byte length, then the bytes
//   2  packet: a well-formed data packet made of 3 bytes: the CID's first byte (0: ours), the
//      universe (modulo 3: ours, our other, any), the options byte
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzzInput.h"
#include "invariant.h"
#include "netdmx/otherSources.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnParse.h"
#include "netdmx/sourceWatch.h"

namespace {

using netdmx::SourceEvent;
using netdmx::SourceWatch;

unsigned u16(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return unsigned{d[at]} << 8 | d[at + 1];
}

// E1.31's rules, read from the bytes themselves.
bool wellFormed(const std::vector<std::uint8_t>& d)
{
    static const std::array<std::uint8_t, 12> id{'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    const auto pdu = [&](std::size_t at) { return u16(d, at) == (0x7000u | (d.size() - at)); };
    return d.size() >= 126 && d.size() <= 638 && u16(d, 0) == 0x0010 && u16(d, 2) == 0
           && std::equal(id.begin(), id.end(), d.begin() + 4) && pdu(16) && u16(d, 18) == 0 && u16(d, 20) == 4
           && pdu(38) && u16(d, 40) == 0 && u16(d, 42) == 2 && d[108] <= 200 && u16(d, 113) >= 1
           && u16(d, 113) <= 63999 && pdu(115) && d[117] == 0x02 && d[118] == 0xA1 && u16(d, 119) == 0
           && u16(d, 121) == 1 && u16(d, 123) == d.size() - 125;
}

void checkParser(const std::vector<std::uint8_t>& d, const std::optional<netdmx::SacnDataReceived>& packet)
{
    if (packet.has_value() != wellFormed(d))
        invariantBroken("a data packet taken or left against E1.31's layout");
    if (!packet)
        return;
    if (!std::equal(packet->cid.begin(), packet->cid.end(), d.begin() + 22) || packet->priority != d[108]
        || packet->syncUniverse != u16(d, 109) || packet->sequence != d[111] || packet->universe != u16(d, 113)
        || packet->startCode != d[125] || packet->slots != d.size() - 126
        || packet->preview != ((d[112] & 0x80) != 0) || packet->streamTerminated != ((d[112] & 0x40) != 0)
        || packet->forceSynchronization != ((d[112] & 0x20) != 0))
        invariantBroken("a field not from its offset");
    std::string name;
    for (std::size_t i = 44; i < 44 + 63 && d[i] != 0; ++i)
        name.push_back(d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '?');
    if (packet->sourceName != name)
        invariantBroken("a source name other than the field's printable bytes up to its NUL, at most 63");
}

// A watch of the packets taken, checked against its rules.
class WatchCheck {
public:
    void heard(const netdmx::SacnDataReceived& packet, SourceWatch::Clock::time_point now)
    {
        if (packet.streamTerminated)
            check(watch_.ended(packet.cid, packet.universe));
        else
            check(watch_.heard(packet.cid, packet.universe, packet.sourceName, now));
        if (watch_.size() > SourceWatch::MaxSources)
            invariantBroken("more sources watched than its size");
    }
    void expire(SourceWatch::Clock::time_point now)
    {
        for (const SourceEvent& event : watch_.expire(now))
            check(event);
        emptied_ = emptied_ || watch_.size() == 0;
    }
    void checkEmptiedAt(SourceWatch::Clock::time_point now)
    {
        expire(now);
        if (watch_.size() != 0 || told_ != 0)
            invariantBroken("sources left, or told without their end, a timeout after the last packet");
    }

private:
    void check(const std::optional<SourceEvent>& event)
    {
        if (!event)
            return;
        switch (event->kind) {
        case SourceEvent::Kind::Appeared: ++told_; break;
        case SourceEvent::Kind::Gone:
        case SourceEvent::Kind::Ended:
            if (--told_ < 0)
                invariantBroken("gone without having appeared");
            break;
        case SourceEvent::Kind::Full:
            if (toldFull_ && !emptied_)
                invariantBroken("full told again before the watch had emptied");
            toldFull_ = true;
            emptied_ = false;
            break;
        }
    }

    SourceWatch watch_{netdmx::OtherSources::SacnTimeout};
    int told_ = 0;  // appeared less gone and ended
    bool toldFull_ = false;
    bool emptied_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    netdmx::OtherSources::SacnOurs ours;
    ours.universes = {static_cast<std::uint16_t>(input.bigEndian(2)), static_cast<std::uint16_t>(input.bigEndian(2))};
    ours.cid.fill(0);
    int told = 0;
    netdmx::OtherSources lines(
        ours, std::nullopt,
        [&](const std::string& line) {
            if (line.rfind("sACN: ", 0) != 0)
                invariantBroken("a line of another protocol");
            ++told;
        },
        [](netdmx::Ipv4) { return std::string(); });
    WatchCheck watch;

    auto now = SourceWatch::Clock::time_point{};
    while (!input.empty()) {
        std::vector<std::uint8_t> bytes;
        switch (input.byte() % 3) {
        case 0:
            now += std::chrono::milliseconds(10) * input.bigEndian(2);
            watch.expire(now);
            lines.expire(now);
            continue;
        case 1:
            bytes = input.bytes(input.bigEndian(2));
            break;
        default: {
            netdmx::SacnDataHeader header;
            header.cid.fill(0);
            header.cid[0] = input.byte();
            const std::uint8_t pick = input.byte() % 3;
            header.universe = pick < 2 ? ours.universes[pick] : static_cast<std::uint16_t>(1 + input.byte());
            const std::uint8_t options = input.byte();
            header.preview = (options & 0x80) != 0;
            header.streamTerminated = (options & 0x40) != 0;
            header.sourceName = "Console";
            const netdmx::SacnDataPacket packet = netdmx::EncodeSacnData(header, netdmx::Levels{});
            bytes.assign(packet.begin(), packet.end());
            break;
        }
        }
        // A datagram the size of its contents: any read past its end is a finding.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const std::span<const std::uint8_t> datagram(exact.get(), bytes.size());
        const auto packet = netdmx::ParseSacnData(datagram);
        checkParser(bytes, packet);
        if (packet)
            watch.heard(*packet, now);
        const int before = told;
        lines.sacnDatagram(datagram, now);
        const bool ofOthers = packet && packet->cid != ours.cid
                              && (packet->universe == ours.universes[0] || packet->universe == ours.universes[1]);
        if (told != before && !ofOthers)
            invariantBroken("a line of our own CID, of another universe or of a packet not taken");
    }
    watch.checkEmptiedAt(now + netdmx::OtherSources::SacnTimeout);
    return 0;
}
