#include "output/usbEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncoderCase {
    std::string name;
    std::uint8_t code;
    std::vector<std::pair<int, std::uint8_t>> channels;  // 1-based channel, value; others 0
    std::uint8_t fill;                                    // value of every channel not listed
    std::size_t length;
    std::vector<std::pair<std::size_t, Bytes>> expectAt;  // stream offset, bytes found there
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class EncoderTable : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTable, BuildsTheFramedStuffedStream)
{
    const EncoderCase& c = GetParam();
    std::array<std::uint8_t, UniverseChannels> universe;
    universe.fill(c.fill);
    for (auto [channel, value] : c.channels)
        universe[static_cast<std::size_t>(channel - 1)] = value;
    std::array<std::uint8_t, 32768> out;
    out.fill(0xAA);

    const std::size_t length = EncodeUniverse(universe, c.code, out);

    ASSERT_EQ(length, c.length);
    Bytes header(104, 0xFF);  // 0xFF, the code, 100 x 0xFF, the code, 0x00
    header[1] = c.code;
    header[102] = c.code;
    header[103] = 0x00;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 104), header);
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(length) - 4, out.begin() + static_cast<long>(length)),
              (Bytes{0xFF, 0xF1, 0xFF, 0xFF}));
    EXPECT_EQ(out[length], 0xAA) << "nothing is written past the stream";
    for (const auto& [offset, bytes] : c.expectAt)
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(offset),
                        out.begin() + static_cast<long>(offset + bytes.size())),
                  bytes)
            << "at offset " << offset;
}

Bytes repeated(std::size_t n, Bytes unit)
{
    Bytes all;
    for (std::size_t i = 0; i < n; ++i)
        all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EncoderTable,
    testing::Values(
        EncoderCase{"NoChannelAtFF", Universe1Code, {}, 0x00, 620, {{104, Bytes(512, 0x00)}}},
        EncoderCase{"AllChannelsAtFF", Universe1Code, {}, 0xFF, 1132, {{104, repeated(512, {0xFF, 0xF7})}}},
        EncoderCase{"Channel1AtFFShiftsTheRest", Universe1Code, {{1, 0xFF}, {2, 0x11}, {512, 0x22}}, 0x00, 621,
                    {{104, {0xFF, 0xF7, 0x11, 0x00}}, {616, {0x22, 0xFF, 0xF1}}}},
        EncoderCase{"Channel512AtFFBeforeTrailer", Universe1Code, {{512, 0xFF}}, 0x00, 621,
                    {{614, {0x00, 0xFF, 0xF7, 0xFF, 0xF1, 0xFF, 0xFF}}}},
        EncoderCase{"MarkerLikeValuesAreNotEscaped", Universe1Code,
                    {{1, 0xF0}, {2, 0xF1}, {3, 0xF7}, {4, 0xF8}, {5, 0xFE}}, 0x00, 620,
                    {{104, {0xF0, 0xF1, 0xF7, 0xF8, 0xFE, 0x00}}}},
        EncoderCase{"Universe2Code", Universe2Code, {{1, 0x01}}, 0x00, 620, {{104, {0x01, 0x00}}}},
        EncoderCase{"Universe2AllFF", Universe2Code, {}, 0xFF, 1132, {{1126, {0xFF, 0xF7, 0xFF, 0xF1}}}}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

TEST(Encoder, RefusesAnOutputTooSmallForTheLongestStream)
{
    std::array<std::uint8_t, UniverseChannels> universe{};
    std::array<std::uint8_t, MaxUsbStreamLength - 1> out{};
    EXPECT_EQ(EncodeUniverse(universe, Universe1Code, out), 0u);
    EXPECT_EQ(out[0], 0x00);
}

}  // namespace
