#include "strictDecoder.h"

#include <algorithm>

namespace netdmxTest::strict {

namespace {

constexpr std::uint16_t E131Port = 5568;
constexpr std::uint16_t ArtNetPort = 6454;

// A reader of one datagram that names every breach it finds.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t u8(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1)); }
    std::uint16_t u16Low(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return std::uint32_t{u16(at)} << 16 | u16(at + 2); }

    void expect(bool holds, const std::string& fault)
    {
        if (!holds)
            faults.push_back(fault);
    }
    void expectEqual(std::uint32_t value, std::uint32_t wanted, const std::string& field)
    {
        expect(value == wanted, field + " is " + std::to_string(value) + ", not " + std::to_string(wanted));
    }
    // A PDU's Flags and Length at `at`: the flags 0x7 and the length to the end of the datagram.
    void flagsAndLength(std::size_t at, const std::string& layer)
    {
        const std::uint16_t field = u16(at);
        expectEqual(field >> 12, 0x7, layer + " flags");
        expectEqual(field & 0x0FFF, static_cast<std::uint32_t>(size() - at), layer + " length");
    }
    void zeros(std::size_t from, std::size_t count, const std::string& field)
    {
        for (std::size_t i = from; i < from + count; ++i)
            if (u8(i) != 0) {
                faults.push_back(field + " not zero");
                return;
            }
    }
    // A NUL-terminated text in a field of `length` bytes; the bytes after the NUL must be NUL too
    // where `padded`.
    std::string text(std::size_t at, std::size_t length, const std::string& field, bool padded)
    {
        std::string value;
        std::size_t i = 0;
        for (; i < length && u8(at + i) != 0; ++i)
            value.push_back(static_cast<char>(u8(at + i)));
        expect(i < length, field + " without its terminating NUL");
        if (padded)
            zeros(at + i, length - std::min(i, length), field + "'s padding");
        return value;
    }
    Cid cid() const
    {
        Cid value{};
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = u8(22 + i);
        return value;
    }

    std::vector<std::string> faults;

private:
    std::span<const std::uint8_t> bytes_;
};

bool universeInRange(std::uint16_t universe) { return universe >= 1 && universe <= 63999; }

// E1.31-2018, Table 4-1 (data packet), 4-2 (synchronization), 4-3 (universe discovery).
Decoded e131(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    static constexpr std::array<std::uint8_t, 12> Identifier{'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    if (bytes.size() < 38 || !std::equal(Identifier.begin(), Identifier.end(), bytes.begin() + 4))
        return {};
    r.expectEqual(r.u16(0), 0x0010, "Preamble Size");
    r.expectEqual(r.u16(2), 0x0000, "Post-amble Size");
    r.flagsAndLength(16, "root layer");
    const std::uint32_t rootVector = r.u32(18);
    if (rootVector == 0x00000004) {
        E131Data data;
        r.expect(bytes.size() >= 126, "a data packet shorter than 126 bytes");
        r.flagsAndLength(38, "framing layer");
        r.expectEqual(r.u32(40), 0x00000002, "framing vector");
        data.cid = r.cid();
        data.sourceName = r.text(44, 64, "Source Name", false);
        data.priority = r.u8(108);
        r.expect(data.priority <= 200, "Priority above 200");
        data.syncAddress = r.u16(109);
        r.expect(data.syncAddress == 0 || universeInRange(data.syncAddress), "Synchronization Address out of range");
        data.sequence = r.u8(111);
        const std::uint8_t options = r.u8(112);
        r.expect((options & 0x1F) == 0, "reserved Options bits set");
        data.preview = options & 0x80;
        data.streamTerminated = options & 0x40;
        data.forceSynchronization = options & 0x20;
        data.universe = r.u16(113);
        r.expect(universeInRange(data.universe), "Universe out of range");
        r.flagsAndLength(115, "DMP layer");
        r.expectEqual(r.u8(117), 0x02, "DMP vector");
        r.expectEqual(r.u8(118), 0xA1, "Address Type & Data Type");
        r.expectEqual(r.u16(119), 0x0000, "First Property Address");
        r.expectEqual(r.u16(121), 0x0001, "Address Increment");
        const std::uint16_t count = r.u16(123);
        r.expect(count >= 1 && count <= 513, "Property value count out of 1..513");
        r.expectEqual(static_cast<std::uint32_t>(bytes.size()), 125u + count, "datagram size for its value count");
        data.startCode = r.u8(125);
        for (std::size_t i = 126; i < std::min<std::size_t>(bytes.size(), 125u + count); ++i)
            data.slots.push_back(r.u8(i));
        // ETC's per-channel priorities: a priority 0..200 for each of 512 slots.
        if (data.startCode == 0xDD) {
            r.expectEqual(static_cast<std::uint32_t>(data.slots.size()), 512, "per-channel priorities");
            r.expect(std::all_of(data.slots.begin(), data.slots.end(), [](std::uint8_t p) { return p <= 200; }),
                     "a per-channel priority above 200");
        }
        return {data, r.faults};
    }
    if (rootVector != 0x00000008) {
        r.faults.push_back("root vector " + std::to_string(rootVector));
        return {std::monostate{}, r.faults};
    }
    r.flagsAndLength(38, "framing layer");
    const std::uint32_t framingVector = r.u32(40);
    if (framingVector == 0x00000001) {
        E131Sync sync;
        r.expectEqual(static_cast<std::uint32_t>(bytes.size()), 49, "synchronization packet size");
        sync.cid = r.cid();
        sync.sequence = r.u8(44);
        sync.syncAddress = r.u16(45);
        r.expect(universeInRange(sync.syncAddress), "Synchronization Address out of range");
        r.zeros(47, 2, "Reserved");
        return {sync, r.faults};
    }
    if (framingVector != 0x00000002) {
        r.faults.push_back("extended framing vector " + std::to_string(framingVector));
        return {std::monostate{}, r.faults};
    }
    E131Discovery discovery;
    discovery.cid = r.cid();
    discovery.sourceName = r.text(44, 64, "Source Name", false);
    r.zeros(108, 4, "Reserved");
    r.flagsAndLength(112, "universe discovery layer");
    r.expectEqual(r.u32(114), 0x00000001, "universe discovery vector");
    discovery.page = r.u8(118);
    discovery.lastPage = r.u8(119);
    r.expect(discovery.page <= discovery.lastPage, "Page after Last Page");
    r.expect(bytes.size() >= 120 && (bytes.size() - 120) % 2 == 0, "a list of universes of odd length");
    r.expect(bytes.size() <= 120 + 2 * 512, "more than 512 universes on a page");
    for (std::size_t at = 120; at + 1 < bytes.size(); at += 2)
        discovery.universes.push_back(r.u16(at));
    r.expect(std::is_sorted(discovery.universes.begin(), discovery.universes.end())
                 && std::adjacent_find(discovery.universes.begin(), discovery.universes.end())
                        == discovery.universes.end(),
             "universes not in ascending order, each once");
    r.expect(std::all_of(discovery.universes.begin(), discovery.universes.end(), universeInRange),
             "a universe out of range");
    return {discovery, r.faults};
}

// Art-Net 4: the packet definitions of ArtDmx, ArtSync, ArtPoll and ArtPollReply.
Decoded artnet(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    static constexpr std::array<std::uint8_t, 8> Id{'A', 'r', 't', '-', 'N', 'e', 't', 0};
    if (bytes.size() < 10 || !std::equal(Id.begin(), Id.end(), bytes.begin()))
        return {};
    const std::uint16_t opCode = r.u16Low(8);
    const auto protVer = [&] { r.expect(r.u8(10) == 0 && r.u8(11) >= 14, "ProtVer below 14"); };
    switch (opCode) {
    case 0x5000: {
        ArtDmx dmx;
        protVer();
        r.expect(bytes.size() >= 18, "ArtDmx shorter than 18 bytes");
        dmx.sequence = r.u8(12);
        dmx.physical = r.u8(13);
        r.expect((r.u8(15) & 0x80) == 0, "Net above 127");
        dmx.portAddress = static_cast<std::uint16_t>((r.u8(15) & 0x7F) << 8 | r.u8(14));
        const std::uint16_t length = r.u16(16);
        r.expect(length >= 2 && length <= 512 && length % 2 == 0, "Length not an even number of 2..512");
        r.expectEqual(static_cast<std::uint32_t>(bytes.size()), 18u + length, "ArtDmx size for its Length");
        for (std::size_t i = 18; i < std::min<std::size_t>(bytes.size(), 18u + length); ++i)
            dmx.data.push_back(r.u8(i));
        return {dmx, r.faults};
    }
    case 0x5200:
        protVer();
        r.expectEqual(static_cast<std::uint32_t>(bytes.size()), 14, "ArtSync size");
        r.zeros(12, 2, "Aux1 and Aux2");
        return {ArtSync{}, r.faults};
    case 0x2000: {
        ArtPoll poll;
        protVer();
        r.expect(bytes.size() >= 14, "ArtPoll shorter than 14 bytes");
        poll.flags = r.u8(12);
        r.expect((poll.flags & 0xC0) == 0, "reserved Flags bits set");
        if (poll.flags & 0x20) {
            r.expect(bytes.size() >= 18, "Targeted Mode without its Port-Addresses");
            poll.target = std::pair{r.u16(16), r.u16(14)};
            r.expect(poll.target->first <= poll.target->second, "TargetPortAddressBottom above Top");
            r.expect(poll.target->second <= 0x7FFF, "a target Port-Address above 32767");
        }
        return {poll, r.faults};
    }
    case 0x2100: {
        ArtPollReply reply;
        r.expect(bytes.size() >= 207, "ArtPollReply shorter than 207 bytes");
        for (std::size_t i = 0; i < 4; ++i)
            reply.address[i] = r.u8(10 + i);
        r.expectEqual(r.u16Low(14), ArtNetPort, "Port");
        reply.shortName = r.text(26, 18, "ShortName", false);
        reply.longName = r.text(44, 64, "LongName", false);
        r.expect(r.u16(172) <= 4, "NumPorts above 4");
        return {reply, r.faults};
    }
    default:
        return {std::monostate{}, {}};  // an OpCode these tests do not read
    }
}

}  // namespace

Decoded Decode(std::uint16_t port, std::span<const std::uint8_t> bytes)
{
    if (port == E131Port)
        return e131(bytes);
    if (port == ArtNetPort)
        return artnet(bytes);
    return {};
}

void SequenceRule::data(const E131Data& packet, std::span<const std::uint8_t> bytes)
{
    take({packet.cid, 0, packet.universe}, packet.sequence, bytes);
}

void SequenceRule::sync(const E131Sync& packet, std::span<const std::uint8_t> bytes)
{
    take({packet.cid, 1, packet.syncAddress}, packet.sequence, bytes);
}

void SequenceRule::take(std::map<std::tuple<Cid, int, std::uint16_t>, Stream>::key_type key, std::uint8_t sequence,
                        std::span<const std::uint8_t> bytes)
{
    const auto [stream, fresh] = streams_.try_emplace(key);
    if (!fresh) {
        // E1.31 6.7.2: discard when the difference, as a signed 8-bit number, is -19 to 0.
        const auto difference = static_cast<std::int8_t>(static_cast<std::uint8_t>(sequence - stream->second.last));
        if (difference <= 0 && difference > -20) {
            const bool copy = std::equal(bytes.begin(), bytes.end(), stream->second.lastBytes.begin(),
                                         stream->second.lastBytes.end());
            ++(copy ? copies_ : repeats_);
            return;
        }
        gaps_ += sequence != static_cast<std::uint8_t>(stream->second.last + 1);
    }
    ++taken_;
    stream->second.last = sequence;
    stream->second.lastBytes.assign(bytes.begin(), bytes.end());
}

}  // namespace netdmxTest::strict
