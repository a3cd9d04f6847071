// The preview regions where they are POSIX shared-memory objects: for this user only, and grown
// by the program when too small.
#include "output/sharedMemoryOutputFixture.h"
#include "platform/fileSizeLimit.h"

#include <sys/stat.h>

namespace {

TEST_F(SharedMemoryOutputTest, RegionsAreForThisUserOnly)
{
    createWindow();
    for (const TestRegionName* region : {&region1, &region2}) {
        struct stat st {};
        ASSERT_EQ(stat(("/dev/shm/" + region->str()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(SharedMemoryOutputTest, RegionsHaveExactlyTheTextsSize)
{
    createWindow();
    EXPECT_EQ(region1.size(), 1025);
    EXPECT_EQ(region2.size(), 1025);
}

TEST_F(SharedMemoryOutputTest, SmallRegionIsGrownAndUsed)
{
    ASSERT_TRUE(region2.plant(10, 'Y'));  // created by a reader but not sized yet
    shm::Handle reader2;
    ASSERT_EQ(shm::openReadOnly(region2.str(), reader2), shm::OpenResult::Opened);

    createWindow();
    EXPECT_TRUE(messages.empty());
    tickWith(fullFrame({}, {0xCD}));
    EXPECT_EQ(regionText(reader2), "CD" + std::string(1022, '0') + '\0');
    EXPECT_EQ(region2.size(), 1025);
    shm::close(reader2);
}

TEST_F(SharedMemoryOutputTest, RegionThatCannotBeGrownGivesTheConnectMessageAlone)
{
    ASSERT_TRUE(region2.plant(MapSize, 0));  // region 2 needs no growing
    {
        const FileSizeLimit limit;  // growing region 1 fails
        ASSERT_TRUE(limit.limited());
        createWindow();
    }

    EXPECT_EQ(messages, std::vector<std::string>{"Donot connect FileMapping1 Dmx!"});
    tickWith(fullFrame({}, {0x7F}));
    EXPECT_EQ(regionText(region2.str()).substr(0, 2), "7F");
    EXPECT_EQ(regionText(region1.str()), "") << "nothing written into the small region";
}

TEST_F(SharedMemoryOutputTest, ShutdownLeavesTheRegionsWithTheirLastText)
{
    createWindow();
    tickWith(fullFrame({0x42}, {0x24}));
    form.reset();
    EXPECT_EQ(regionText(region1.str()).substr(0, 4), "4200");
    EXPECT_EQ(regionText(region2.str()).substr(0, 4), "2400");
}

}  // namespace
