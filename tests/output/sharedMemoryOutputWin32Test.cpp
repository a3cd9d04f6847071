// The preview regions where they are Windows file mappings: used as they are when they exist
// already, and left to the preview with their last text.
#include <windows.h>

#include "output/sharedMemoryOutputFixture.h"

namespace {

TEST_F(SharedMemoryOutputTest, SmallerRegionIsUsedAsItIs)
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
TEST_F(SharedMemoryOutputTest, ShutdownLeavesThePreviewTheLastText)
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
