#include "output/widgetMessage.h"

#include <algorithm>
#include <cstdio>

namespace widget {

namespace {
constexpr std::uint8_t NullStartCode = 0x00;
constexpr double TimeUnitUs = 10.67;
}  // namespace

void EncodeDmxMessage(std::span<const std::uint8_t, Levels> levels, std::span<std::uint8_t, DmxMessageSize> out,
                      std::uint8_t label)
{
    constexpr std::size_t length = 1 + Levels;
    out[0] = StartOfMessage;
    out[1] = label;
    out[2] = static_cast<std::uint8_t>(length & 0xFF);
    out[3] = static_cast<std::uint8_t>(length >> 8);
    out[4] = NullStartCode;
    std::copy(levels.begin(), levels.end(), out.begin() + HeaderSize + 1);
    out[DmxMessageSize - 1] = EndOfMessage;
}

std::array<std::uint8_t, 5> SerialRequest()
{
    return {StartOfMessage, GetSerialLabel, 0, 0, EndOfMessage};
}

std::array<std::uint8_t, 7> ParametersRequest()
{
    return {StartOfMessage, GetParametersLabel, 2, 0, 0, 0, EndOfMessage};
}

std::optional<std::vector<std::uint8_t>> FindMessage(std::span<const std::uint8_t> bytes, std::uint8_t label)
{
    for (std::size_t at = 0; at + HeaderSize < bytes.size(); ++at) {
        if (bytes[at] != StartOfMessage || bytes[at + 1] != label)
            continue;
        const std::size_t length = bytes[at + 2] | std::size_t{bytes[at + 3]} << 8;
        const std::size_t end = at + HeaderSize + length;  // where 0xE7 must stand
        if (end < bytes.size() && bytes[end] == EndOfMessage)
            return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + HeaderSize),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return std::nullopt;
}

std::optional<Parameters> ReadParameters(std::span<const std::uint8_t> data)
{
    if (data.size() < 5)
        return std::nullopt;
    return Parameters{data[1], data[0], data[2], data[3], data[4]};
}

std::optional<std::string> ReadSerial(std::span<const std::uint8_t> data)
{
    if (data.size() != 4)
        return std::nullopt;
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", data[3], data[2], data[1], data[0]);
    return std::string(text);
}

std::string ParametersText(const Parameters& p)
{
    char text[128];
    const std::string rate = p.rate == 0 ? std::string("as fast as it can") : std::to_string(p.rate) + " frames/s";
    std::snprintf(text, sizeof text, "firmware %u.%u, break %.0f us, mark-after-break %.0f us, %s",
                  unsigned{p.firmwareMajor}, unsigned{p.firmwareMinor}, p.breakTime * TimeUnitUs,
                  p.mabTime * TimeUnitUs, rate.c_str());
    return text;
}

}  // namespace widget
