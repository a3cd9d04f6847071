// The strict reader of E1.31 and Art-Net that the end-to-end tests judge the program by, handed
// datagrams of any size at either port: it reads nothing past a datagram's end (AddressSanitizer),
// and what it takes as by the book the program's own parsers take too, with the same fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "fuzzInput.h"
#include "invariant.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sacnParse.h"
#include "strictDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint16_t port = (input.byte() & 1) ? 5568 : 6454;
    const std::vector<std::uint8_t> bytes = input.bytes(size);
    // A datagram the size of its contents: any read past its end is a finding.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const std::span<const std::uint8_t> datagram(exact.get(), bytes.size());

    const netdmxTest::strict::Decoded decoded = netdmxTest::strict::Decode(port, datagram);
    if (!decoded.faults.empty())
        return 0;
    if (const auto* sacn = std::get_if<netdmxTest::strict::E131Data>(&decoded.packet)) {
        const auto parsed = netdmx::ParseSacnData(datagram);
        if (!parsed)
            invariantBroken("an E1.31 data packet by the book that the program refuses");
        if (parsed->universe != sacn->universe || parsed->sequence != sacn->sequence
            || parsed->priority != sacn->priority || parsed->syncUniverse != sacn->syncAddress
            || parsed->streamTerminated != sacn->streamTerminated || parsed->preview != sacn->preview
            || parsed->startCode != sacn->startCode || parsed->slots != sacn->slots.size())
            invariantBroken("the program reads an E1.31 data packet's fields otherwise");
    }
    if (const auto* dmx = std::get_if<netdmxTest::strict::ArtDmx>(&decoded.packet)) {
        const auto parsed = netdmx::ParseArtDmx(datagram);
        if (!parsed)
            invariantBroken("an ArtDmx by the book that the program refuses");
        if (parsed->portAddress != dmx->portAddress || parsed->sequence != dmx->sequence
            || parsed->length != dmx->data.size())
            invariantBroken("the program reads an ArtDmx's fields otherwise");
    }
    if (std::holds_alternative<netdmxTest::strict::ArtPoll>(decoded.packet) && !netdmx::ParseArtPoll(datagram))
        invariantBroken("an ArtPoll by the book that the program refuses");
    return 0;
}
