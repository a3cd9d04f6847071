#include "netdmx/uuid.h"

#include <algorithm>
#include <vector>

#include "platform/sys/sha1.h"

namespace netdmx {

namespace {

// Where the dashes of the text form stand.
constexpr std::array<std::size_t, 4> DashAt{8, 13, 18, 23};
constexpr std::size_t TextLength = 36;

std::optional<std::uint8_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

bool isDashPosition(std::size_t at)
{
    return std::find(DashAt.begin(), DashAt.end(), at) != DashAt.end();
}

}  // namespace

std::optional<Uuid> ParseUuid(std::string_view text)
{
    if (text.size() != TextLength)
        return std::nullopt;
    Uuid uuid{};
    std::size_t nibble = 0;
    for (std::size_t at = 0; at < TextLength; ++at) {
        if (isDashPosition(at)) {
            if (text[at] != '-')
                return std::nullopt;
            continue;
        }
        const auto digit = hexDigit(text[at]);
        if (!digit)
            return std::nullopt;
        uuid[nibble / 2] = static_cast<std::uint8_t>(uuid[nibble / 2] << 4 | *digit);
        ++nibble;
    }
    return uuid;
}

std::string UuidText(const Uuid& uuid)
{
    constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(TextLength);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (isDashPosition(text.size()))
            text += '-';
        text += Digits[uuid[i] >> 4];
        text += Digits[uuid[i] & 0x0F];
    }
    return text;
}

std::optional<Uuid> NameBasedUuid(const Uuid& nameSpace, std::string_view name)
{
    std::vector<std::uint8_t> input(nameSpace.begin(), nameSpace.end());
    input.insert(input.end(), name.begin(), name.end());
    const auto digest = sys::sha1(input);
    if (!digest)
        return std::nullopt;
    Uuid uuid{};
    std::copy_n(digest->begin(), uuid.size(), uuid.begin());
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // variant 10xx: RFC 4122
    return uuid;
}

}  // namespace netdmx
