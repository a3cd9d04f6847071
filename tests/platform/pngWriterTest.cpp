// The PNG files of window pictures read back pixel for pixel by Qt's own reader, and small where
// a window picture is plain.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/ui/pngWriter.h"

namespace {

struct Picture {
    const char* what;
    int width;
    int height;
    std::vector<std::uint8_t> rgb;
};

std::vector<std::uint8_t> pixels(int width, int height, std::uint32_t (*colour)(int x, int y))
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int shift : {16, 8, 0})
                rgb.push_back(static_cast<std::uint8_t>(colour(x, y) >> shift));
    return rgb;
}

}  // namespace

TEST(PngWriter, QtReadsBackEveryPixel)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(97 * 31 * 3);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    const std::vector<Picture> pictures = {
        {"one pixel", 1, 1, {0x12, 0x34, 0x56}},
        {"a window face", 860, 420, pixels(860, 420, [](int x, int y) -> std::uint32_t {
             return (x / 75 + y / 23) % 5 == 0 ? 0x000000 : (y % 30 == 4 ? 0x707070 : 0xF0F0F0);
         })},
        {"a gradient", 300, 40, pixels(300, 40, [](int x, int y) -> std::uint32_t {
             return static_cast<std::uint32_t>(x % 256) << 16 | static_cast<std::uint32_t>(y * 6) << 8 | 0x40;
         })},
        {"noise", 97, 31, noise},
    };
    const std::string path = (std::filesystem::temp_directory_path() / "pngWriterTest.png").string();
    for (const Picture& picture : pictures) {
        ASSERT_TRUE(ui::writePng(path, picture.width, picture.height, picture.rgb)) << picture.what;
        const auto size = std::filesystem::file_size(path);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(path), "PNG")) << picture.what;
        ASSERT_EQ(image.width(), picture.width);
        ASSERT_EQ(image.height(), picture.height);
        std::size_t wrong = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const QRgb p = image.pixel(x, y);
                const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
                wrong += qRed(p) != picture.rgb[at] || qGreen(p) != picture.rgb[at + 1] ||
                         qBlue(p) != picture.rgb[at + 2];
            }
        }
        EXPECT_EQ(wrong, 0u) << picture.what;
        if (picture.what == std::string("a window face")) {
            EXPECT_LT(size, picture.rgb.size() / 50) << "plain faces compress";
        }
    }
    std::remove(path.c_str());
}
