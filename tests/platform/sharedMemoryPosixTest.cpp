// Regions where they are POSIX shared-memory objects: sized by the program, kept until removed,
// for this user only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fileSizeLimit.h"
#include "platform/testRegionName.h"
#include "sharedMemoryTestRegion.h"

namespace {

TEST(SharedMemoryPosix, NewRegionIsForThisUserOnly)
{
    TestRegionName name("mode");
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    ASSERT_TRUE(m.handle.valid());
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm/" + name.str()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SharedMemoryPosix, NewRegionHasExactlyItsSize)
{
    TestRegionName name("exact");
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    EXPECT_EQ(m.view.size, RegionSize);
    EXPECT_EQ(name.size(), 1025);
}

TEST(SharedMemoryPosix, ReadStopsAtTheEndOfASmallRegion)
{
    TestRegionName name("shortread");
    ASSERT_TRUE(name.plant(10, 'E'));
    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    std::uint8_t bytes[RegionSize];
    EXPECT_EQ(shm::readRegion(reader, bytes, sizeof bytes), 10);
    EXPECT_EQ(name.size(), 10);
    shm::close(reader);
}

TEST(SharedMemoryPosix, SmallRegionIsGrownKeepingItsBytes)
{
    TestRegionName name("small");
    ASSERT_TRUE(name.plant(10, 'B'));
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

TEST(SharedMemoryPosix, RegionThatCannotGrowGivesHandleButNoView)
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

TEST(SharedMemoryPosix, ClosingKeepsTheRegionAndItsText)
{
    TestRegionName name("kept");
    {
        Mapped writer;
        writer.handle = shm::createOrOpen(name.str(), RegionSize);
        writer.view = shm::mapView(writer.handle, RegionSize);
        ASSERT_NE(writer.view.bytes, nullptr);
        writer.view.bytes[0] = 'D';
    }  // unmapped and closed

    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    std::uint8_t bytes[RegionSize];
    EXPECT_EQ(shm::readRegion(reader, bytes, sizeof bytes), static_cast<std::int64_t>(RegionSize));
    EXPECT_EQ(bytes[0], 'D');
    shm::close(reader);
}

TEST(SharedMemoryPosix, RemoveTakesTheNameAway)
{
    TestRegionName name("remove");
    ASSERT_TRUE(name.plant(RegionSize, 'F'));
    EXPECT_TRUE(shm::remove(name.str()));
    EXPECT_FALSE(shm::remove(name.str()));
    shm::Handle reader;
    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Missing);
}

}  // namespace
