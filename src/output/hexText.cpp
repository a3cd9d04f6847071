#include "output/hexText.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

}  // namespace

int HexDigitValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void BuildHexText(std::span<const std::uint8_t, UniverseSize> levels,
                  std::span<char, HexTextSize> text)
{
    for (std::size_t k = 0; k < UniverseSize; ++k) {
        text[2 * k] = Digits[levels[k] >> 4];
        text[2 * k + 1] = Digits[levels[k] & 0x0F];
    }
    text[HexTextSize - 1] = '\0';
}

HexTextState ReadHexText(std::span<const std::uint8_t, HexTextSize> text,
                         std::span<std::uint8_t, UniverseSize> levels)
{
    if (text[0] == 0)
        return HexTextState::Empty;
    if (text[HexTextSize - 1] != 0)
        return HexTextState::Malformed;
    std::uint8_t read[UniverseSize];
    for (std::size_t k = 0; k < UniverseSize; ++k) {
        const int high = HexDigitValue(text[2 * k]);
        const int low = HexDigitValue(text[2 * k + 1]);
        if (high < 0 || low < 0)
            return HexTextState::Malformed;
        read[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    std::copy(std::begin(read), std::end(read), levels.begin());
    return HexTextState::Valid;
}
