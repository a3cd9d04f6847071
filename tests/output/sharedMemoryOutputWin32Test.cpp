// The preview regions where they are Windows file mappings: named exactly as the preview opens
// them, and used as they are when they exist already.
#include <cstring>
#include <windows.h>

#include "output/sharedMemoryOutputFixture.h"

namespace {

TEST_F(SharedMemoryOutput, RegionsCarryThePreviewsNames)
{
    MapName1 = "Lumeto3Dwiev";
    MapName2 = "Lumeto3Dwiev2";
    createWindow();
    EXPECT_TRUE(messages.empty());
    tickWith(fullFrame({0x12}, {0x34}));

    // As the preview opens them.
    const std::pair<const char*, const char*> expected[] = {{"Lumeto3Dwiev", "1200"},
                                                            {"Lumeto3Dwiev2", "3400"}};
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(name);
        const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
        ASSERT_NE(mapping, nullptr);
        const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::string(view, 4), text);
        EXPECT_EQ(view[1024], '\0');
        UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
}

TEST_F(SharedMemoryOutput, SmallerRegionIsUsedAsItIs)
{
    // A preview that made region 1 with fewer bytes; Windows still gives it a whole page, which
    // holds the text.
    ASSERT_TRUE(region1.plant(10, 'Y'));
    shm::Handle reader1;
    ASSERT_EQ(shm::openReadOnly(region1.str(), reader1), shm::OpenResult::Opened);
    createWindow();

    EXPECT_TRUE(messages.empty());
    tickWith(fullFrame({0x7F}, {0x7F}));
    EXPECT_EQ(regionText(reader1).substr(0, 4), "7F00");
    EXPECT_EQ(region1.size(), 4096) << "used as it is";
    shm::close(reader1);
}

// A mapping goes with its last handle: the preview, which holds the regions, keeps their last
// text after the program has ended.
TEST_F(SharedMemoryOutput, ShutdownLeavesThePreviewTheLastText)
{
    createWindow();
    shm::Handle reader1, reader2;
    ASSERT_EQ(shm::openReadOnly(region1.str(), reader1), shm::OpenResult::Opened);
    ASSERT_EQ(shm::openReadOnly(region2.str(), reader2), shm::OpenResult::Opened);
    tickWith(fullFrame({0x42}, {0x24}));
    form.reset();
    EXPECT_EQ(regionText(reader1).substr(0, 4), "4200");
    EXPECT_EQ(regionText(reader2).substr(0, 4), "2400");
    shm::close(reader1);
    shm::close(reader2);
}

}  // namespace
