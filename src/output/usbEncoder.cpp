#include "output/usbEncoder.h"

namespace {
constexpr std::uint8_t Marker = 0xFF;
constexpr std::uint8_t EscapedMarker = 0xF7;
constexpr std::uint8_t EndCode = 0xF1;
constexpr std::size_t HeaderFill = 100;
constexpr std::uint8_t NullStartCode = 0x00;
}  // namespace

std::size_t EncodeUniverse(std::span<const std::uint8_t, UniverseChannels> universe,
                           std::uint8_t code, std::span<std::uint8_t> out)
{
    if (out.size() < MaxUsbStreamLength)
        return 0;
    std::size_t at = 0;
    auto put = [&](std::uint8_t byte) { out[at++] = byte; };

    put(Marker);
    put(code);
    for (std::size_t i = 0; i < HeaderFill; ++i)
        put(Marker);
    put(code);
    put(NullStartCode);
    for (const std::uint8_t value : universe) {
        put(value);
        if (value == Marker)
            put(EscapedMarker);
    }
    put(Marker);
    put(EndCode);
    put(Marker);
    put(Marker);
    return at;
}
