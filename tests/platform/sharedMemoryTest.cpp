#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shm/sharedMemory.h"
#include "platform/testRegionName.h"

namespace {

constexpr std::size_t RegionSize = 1025;

struct Mapped {
    shm::Handle handle;
    shm::View view;
    ~Mapped()
    {
        shm::unmapView(view);
        shm::close(handle);
    }
};

TEST(SharedMemory, NewRegionIsSizedZeroedAndWritable)
{
    TestRegionName name("new");
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    ASSERT_TRUE(m.handle.valid());
    EXPECT_EQ(name.size(), 1025);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    ASSERT_EQ(m.view.size, RegionSize);
    for (std::size_t i = 0; i < RegionSize; ++i)
        ASSERT_EQ(m.view.bytes[i], 0) << i;
    m.view.bytes[RegionSize - 1] = 0x5A;

    struct stat st {};
    ASSERT_EQ(stat(name.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SharedMemory, ExistingRegionIsOpenedNotRecreated)
{
    TestRegionName name("existing");
    plantRegion(name.str(), RegionSize, 'A');
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    EXPECT_EQ(m.view.bytes[0], 'A');
    EXPECT_EQ(m.view.bytes[RegionSize - 1], 'A');
}

TEST(SharedMemory, SmallRegionIsGrownKeepingItsBytes)
{
    TestRegionName name("small");
    plantRegion(name.str(), 10, 'B');
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    ASSERT_TRUE(m.handle.valid());
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    ASSERT_EQ(m.view.size, RegionSize);
    EXPECT_EQ(m.view.bytes[9], 'B');
    EXPECT_EQ(m.view.bytes[10], 0);
    m.view.bytes[RegionSize - 1] = 1;  // the last byte is inside the region now
}

TEST(SharedMemory, LargerRegionIsMappedWhole)
{
    TestRegionName name("large");
    plantRegion(name.str(), 4096, 'C');
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    EXPECT_EQ(m.view.size, 4096u);
    EXPECT_EQ(name.size(), 4096);
}

TEST(SharedMemory, RegionThatCannotGrowGivesHandleButNoView)
{
    TestRegionName name("nogrow");
    Mapped m;
    {
        const FileSizeLimit limit;  // growing fails, as on a full or restricted system
        ASSERT_TRUE(limit.limited());
        m.handle = shm::createOrOpen(name.str(), RegionSize);
        m.view = shm::mapView(m.handle, RegionSize);
    }

    EXPECT_TRUE(m.handle.valid());
    EXPECT_EQ(m.view.bytes, nullptr);
    EXPECT_LT(name.size(), 1025);
}

TEST(SharedMemory, NameTakenByADirectoryCannotBeCreated)
{
    TestRegionName name("dir");
    ASSERT_EQ(mkdir(name.path().c_str(), 0700), 0);
    shm::Handle handle = shm::createOrOpen(name.str(), RegionSize);
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(shm::mapView(handle, RegionSize).bytes, nullptr);
    shm::Handle reader;
    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Failed);
    EXPECT_FALSE(reader.valid());
    rmdir(name.path().c_str());
}

TEST(SharedMemory, ClosingKeepsTheRegionAndItsText)
{
    TestRegionName name("kept");
    plantRegion(name.str(), RegionSize, 'D');  // unmapped and closed inside

    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    std::uint8_t bytes[RegionSize + 5];
    EXPECT_EQ(shm::readRegion(reader, bytes, sizeof bytes), static_cast<std::int64_t>(RegionSize));
    EXPECT_EQ(bytes[0], 'D');
    EXPECT_EQ(bytes[RegionSize - 1], 'D');
    shm::close(reader);
    EXPECT_FALSE(reader.valid());
}

TEST(SharedMemory, ReaderSeesMissingRegion)
{
    TestRegionName name("missing");
    shm::Handle reader;
    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Missing);
    EXPECT_FALSE(reader.valid());
}

TEST(SharedMemory, ReadStopsAtTheEndOfASmallRegion)
{
    TestRegionName name("shortread");
    plantRegion(name.str(), 10, 'E');
    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    std::uint8_t bytes[RegionSize];
    EXPECT_EQ(shm::readRegion(reader, bytes, sizeof bytes), 10);
    EXPECT_EQ(name.size(), 10);
    shm::close(reader);
}

TEST(SharedMemory, RemoveTakesTheNameAway)
{
    TestRegionName name("remove");
    plantRegion(name.str(), RegionSize, 'F');
    EXPECT_TRUE(shm::remove(name.str()));
    EXPECT_FALSE(shm::remove(name.str()));
    shm::Handle reader;
    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Missing);
}

}  // namespace
