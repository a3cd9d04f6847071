#include <array>
#include <gtest/gtest.h>
#include <string>

#include "output/hexText.h"

namespace {

using Levels = std::array<std::uint8_t, UniverseSize>;
using Text = std::array<char, HexTextSize>;

Text build(const Levels& levels)
{
    Text text;
    text.fill('?');
    BuildHexText(levels, text);
    return text;
}

std::string digits(const Text& text)
{
    return std::string(text.data(), UniverseSize * 2);
}

TEST(HexText, PublishesEachLevelAsTwoUppercaseDigits)
{
    struct Case {
        const char* what;
        Levels levels;
        std::string expected;
    };
    Levels none{};
    Levels firstThree{};
    firstThree[0] = 255;
    firstThree[1] = 0;
    firstThree[2] = 16;
    Levels full;
    full.fill(255);
    Levels last{};
    last[511] = 0xAB;
    const Case cases[] = {
        {"no levels", none, std::string(1024, '0')},
        {"255 0 16", firstThree, "FF0010" + std::string(1018, '0')},
        {"all 255", full, std::string(1024, 'F')},
        {"last channel", last, std::string(1022, '0') + "AB"},
    };
    for (const Case& c : cases) {
        const Text text = build(c.levels);
        EXPECT_EQ(digits(text), c.expected) << c.what;
        EXPECT_EQ(text[1024], '\0') << c.what;
    }
}

TEST(HexText, EveryLevelReadsBackUnchanged)
{
    Levels levels;
    for (std::size_t k = 0; k < UniverseSize; ++k)
        levels[k] = static_cast<std::uint8_t>(k * 7 + 3);  // covers all 256 values
    const Text text = build(levels);
    std::array<std::uint8_t, HexTextSize> bytes;
    std::copy(text.begin(), text.end(), bytes.begin());
    Levels read{};
    ASSERT_EQ(ReadHexText(bytes, read), HexTextState::Valid);
    EXPECT_EQ(read, levels);
}

TEST(HexText, ReaderRejectsWhatIsNotTheLayout)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
        HexTextState expected;
    };
    const Case cases[] = {
        {"never written", 0, 0, HexTextState::Empty},
        {"lowercase digit", 5, 'f', HexTextState::Malformed},
        {"not a digit", 1023, 'G', HexTextState::Malformed},
        {"text ends early", 600, 0, HexTextState::Malformed},
        {"no zero byte", 1024, '0', HexTextState::Malformed},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, HexTextSize> bytes;
        bytes.fill('7');
        bytes[1024] = 0;
        bytes[c.at] = c.byte;
        Levels read;
        read.fill(9);
        EXPECT_EQ(ReadHexText(bytes, read), c.expected) << c.what;
        EXPECT_EQ(read[0], 9) << c.what << ": levels are left alone";
    }
}

}  // namespace
