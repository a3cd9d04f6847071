#include <array>
#include <cstring>
#include <gtest/gtest.h>

#include "output/hexText.h"
#include "output/runPreviewReader.h"
#include "platform/shm/sharedMemory.h"
#include "platform/testRegionName.h"

namespace {

// Two regions of the test's own, written as the bridge would, or with whatever bytes a case
// needs.
class PreviewReader : public ::testing::Test {
protected:
    TestRegionName name1{"reader1"};
    TestRegionName name2{"reader2"};

    std::string names() const { return "--name1 " + name1.str() + " --name2 " + name2.str(); }

    static void writeLevels(TestRegionName& name, const std::array<std::uint8_t, 512>& levels)
    {
        std::array<char, HexTextSize> text;
        BuildHexText(levels, text);
        ASSERT_TRUE(name.plant(text.data(), text.size()));
    }

    void writeBoth()
    {
        std::array<std::uint8_t, 512> u1{};
        std::array<std::uint8_t, 512> u2{};
        for (int k = 0; k < 512; ++k) {
            u1[k] = static_cast<std::uint8_t>(k);
            u2[k] = static_cast<std::uint8_t>(255 - k % 256);
        }
        writeLevels(name1, u1);
        writeLevels(name2, u2);
    }
};

TEST_F(PreviewReader, DumpsAllLevelsOfBothUniverses)
{
    writeBoth();
    const ReaderRun run = runPreviewReader("--dump " + names());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<int> u1 = dumpedLevels(run.output, 1);
    const std::vector<int> u2 = dumpedLevels(run.output, 2);
    ASSERT_EQ(u1.size(), 512u);
    ASSERT_EQ(u2.size(), 512u);
    for (int k = 0; k < 512; ++k) {
        EXPECT_EQ(u1[k], k % 256) << k;
        EXPECT_EQ(u2[k], 255 - k % 256) << k;
    }
    // Universe 2's channels carry the numbers that frameSender's --set takes for them.
    for (const std::string& label :
         {"universe 1 (" + name1.str() + "), channels 1-512:\n   1-  16:   0   1 ",
          "universe 2 (" + name2.str() + "), channels 513-1024:\n 513- 528: 255 254 ",
          std::string("\n1009-1024: ")})
        EXPECT_NE(run.output.find(label), std::string::npos) << label << "\n" << run.output;
}

TEST_F(PreviewReader, LiveViewShowsTheFirstSixteenChannels)
{
    writeBoth();
    const ReaderRun run = runPreviewReader("--count 2 --interval 10 " + names());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("universe 1, channels 1-16: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 \n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("universe 2, channels 513-528: 255 254 253 252 251 250 249 248 247 246 245 244 243 "
                              "242 241 240 \n"),
              std::string::npos)
        << run.output;
}

TEST_F(PreviewReader, ReportsRegionsItCannotShow)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> region2;  // empty: region 2 is missing
        bool directory;
        int exitCode;
        const char* message;
    };
    std::vector<std::uint8_t> badDigit(HexTextSize, '0');
    badDigit[1024] = 0;
    badDigit[300] = 'x';
    std::vector<std::uint8_t> unterminated(HexTextSize, '0');
    const Case cases[] = {
        {"missing", {}, false, 2, "does not exist"},
        {"a directory", {}, true, 3, "cannot open region"},
        {"too small", std::vector<std::uint8_t>(10, '0'), false, 4, "holds 10 bytes, expected 1025"},
        {"bad digit", badDigit, false, 4, "does not hold 1024 hexadecimal digits"},
        {"no zero byte", unterminated, false, 4, "does not hold 1024 hexadecimal digits"},
        {"never written", std::vector<std::uint8_t>(HexTextSize, 0), false, 5, "holds no text yet"},
    };
    writeBoth();
    for (const Case& c : cases) {
        name2.drop();
        if (c.directory) {
            ASSERT_TRUE(name2.block());
        }
        if (!c.region2.empty()) {
            ASSERT_TRUE(name2.plant(c.region2.data(), c.region2.size()));
        }

        // Where the system gives a region whole pages (Windows), a short one reads as text cut short.
        const bool readsWhole = !c.region2.empty() && name2.size() >= static_cast<long long>(HexTextSize);
        const std::string message = c.region2.size() < HexTextSize && readsWhole
                                        ? "does not hold 1024 hexadecimal digits"
                                        : c.message;

        const ReaderRun run = runPreviewReader("--dump " + names());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(name2.str()), std::string::npos) << c.what << ": names the region";
        if (c.directory)
            name2.unblock();
    }
}

TEST_F(PreviewReader, LiveViewStopsOnAMissingOrMalformedRegion)
{
    writeLevels(name1, {});
    EXPECT_EQ(runPreviewReader("--count 1 " + names()).exitCode, 2);
    const std::vector<std::uint8_t> small(100, 'A');
    ASSERT_TRUE(name2.plant(small.data(), small.size()));
    EXPECT_EQ(runPreviewReader("--count 1 " + names()).exitCode, 4);
}

// Help opens no region (these two do not exist) and says what each option and exit code means.
TEST_F(PreviewReader, HelpDescribesOptionsChannelNumbersAndExitCodes)
{
    const ReaderRun run = runPreviewReader("--help " + names());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* text :
         {"usage: previewReader", "--dump ", "--name1 NAME ", "--name2 NAME ", "--interval MS ",
          "--count N ", "--help ", "513..1024", "513 is universe 2's channel 1",
          "Exit codes: 0 fine, 1 bad arguments, 2 a region does not exist",
          "3 a region cannot be opened", "4 a region is too small",
          "5 (--dump) a region holds no text yet"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
}

TEST_F(PreviewReader, RejectsBadArguments)
{
    for (const char* arguments : {"--bogus", "--interval 0", "--count x", "--name1"}) {
        const ReaderRun run = runPreviewReader(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << arguments;
    }
}

}  // namespace
