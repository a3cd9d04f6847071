#include "netdmx/sacnPacket.h"

#include <algorithm>

#include "netdmx/sacnLayout.h"

namespace netdmx {

namespace {

using namespace sacnLayout;

// A discovery packet's bytes before its list of universes.
constexpr std::size_t DiscoveryHeaderSize = 120;

// Writes big-endian fields one after the other from the start of `out`.
class PacketWriter {
public:
    explicit PacketWriter(std::span<std::uint8_t> out) : out_(out) {}

    void u8(std::uint8_t value) { out_[at_++] = value; }
    void u16(std::uint16_t value)
    {
        u8(static_cast<std::uint8_t>(value >> 8));
        u8(static_cast<std::uint8_t>(value));
    }
    void u32(std::uint32_t value)
    {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
    void bytes(std::span<const std::uint8_t> values)
    {
        std::copy(values.begin(), values.end(), out_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += values.size();
    }
    // The flags (0x7) and the length of the PDU that starts here and runs to the packet's end.
    void flagsAndLength()
    {
        u16(static_cast<std::uint16_t>(0x7000 | (out_.size() - at_)));
    }
    // Text into a field of SacnSourceNameField bytes, cut to leave its last byte NUL.
    void sourceName(std::string_view name)
    {
        const std::size_t used = std::min(name.size(), SacnSourceNameField - 1);
        for (std::size_t i = 0; i < SacnSourceNameField; ++i)
            u8(i < used ? static_cast<std::uint8_t>(name[i]) : 0);
    }
private:
    std::span<std::uint8_t> out_;
    std::size_t at_ = 0;
};

void writeRootLayer(PacketWriter& out, std::uint32_t vector, const Uuid& cid)
{
    out.u16(PreambleSize);
    out.u16(PostambleSize);
    out.bytes(AcnPacketIdentifier);
    out.flagsAndLength();
    out.u32(vector);
    out.bytes(cid);
}

}  // namespace

SacnDataPacket EncodeSacnData(const SacnDataHeader& header, const Levels& slots, std::uint8_t startCode)
{
    SacnDataPacket packet{};
    PacketWriter out(packet);
    writeRootLayer(out, VectorRootE131Data, header.cid);

    out.flagsAndLength();
    out.u32(VectorE131DataPacket);
    out.sourceName(header.sourceName);
    out.u8(header.priority);
    out.u16(header.syncAddress);
    out.u8(header.sequence);
    out.u8(static_cast<std::uint8_t>((header.preview ? OptionPreviewData : 0)
                                     | (header.streamTerminated ? OptionStreamTerminated : 0)
                                     | (header.forceSynchronization ? OptionForceSynchronization : 0)));
    out.u16(header.universe);

    out.flagsAndLength();
    out.u8(VectorDmpSetProperty);
    out.u8(DmpAddressAndDataType);
    out.u16(0);  // first property address
    out.u16(1);  // address increment
    out.u16(static_cast<std::uint16_t>(1 + slots.size()));
    out.u8(startCode);
    out.bytes(slots);
    return packet;
}

SacnSyncPacket EncodeSacnSync(const Uuid& cid, std::uint8_t sequence, std::uint16_t syncAddress)
{
    SacnSyncPacket packet{};
    PacketWriter out(packet);
    writeRootLayer(out, VectorRootE131Extended, cid);

    out.flagsAndLength();
    out.u32(VectorE131ExtendedSynchronization);
    out.u8(sequence);
    out.u16(syncAddress);
    out.u16(0);  // reserved
    return packet;
}

std::vector<std::uint8_t> EncodeSacnDiscovery(const Uuid& cid, std::string_view sourceName,
                                              std::span<const std::uint16_t> universes)
{
    std::vector<std::uint16_t> listed(universes.begin(), universes.end());
    std::sort(listed.begin(), listed.end());
    listed.resize(std::min(listed.size(), SacnUniversesPerPage));

    std::vector<std::uint8_t> packet(DiscoveryHeaderSize + 2 * listed.size());
    PacketWriter out(packet);
    writeRootLayer(out, VectorRootE131Extended, cid);

    out.flagsAndLength();
    out.u32(VectorE131ExtendedDiscovery);
    out.sourceName(sourceName);
    out.u32(0);  // reserved

    out.flagsAndLength();
    out.u32(VectorUniverseDiscoveryUniverseList);
    out.u8(0);  // page
    out.u8(0);  // last page
    for (const std::uint16_t universe : listed)
        out.u16(universe);
    return packet;
}

std::uint32_t SacnMulticastAddress(std::uint16_t universe)
{
    return 0xEFFF0000u | universe;
}

}  // namespace netdmx
