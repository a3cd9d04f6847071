#include <cstring>
#include <gtest/gtest.h>

#include "platform/shm/sharedMemory.h"
#include "platform/testRegionName.h"
#include "sharedMemoryTestRegion.h"

namespace {

TEST(SharedMemory, NewRegionIsSizedZeroedAndWritable)
{
    TestRegionName name("new");
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    ASSERT_TRUE(m.handle.valid());
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    ASSERT_GE(m.view.size, RegionSize);  // the exact size is the system's (see its own tests)
    EXPECT_EQ(name.size(), static_cast<long long>(m.view.size));
    for (std::size_t i = 0; i < m.view.size; ++i)
        ASSERT_EQ(m.view.bytes[i], 0) << i;
    m.view.bytes[RegionSize - 1] = 0x5A;
}

TEST(SharedMemory, ExistingRegionIsOpenedNotRecreated)
{
    TestRegionName name("existing");
    ASSERT_TRUE(name.plant(RegionSize, 'A'));
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    EXPECT_EQ(m.view.bytes[0], 'A');
    EXPECT_EQ(m.view.bytes[RegionSize - 1], 'A');
}

TEST(SharedMemory, LargerRegionIsMappedWhole)
{
    TestRegionName name("large");
    ASSERT_TRUE(name.plant(4096, 'C'));
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    EXPECT_EQ(m.view.size, 4096u);
    EXPECT_EQ(name.size(), 4096);
}

TEST(SharedMemory, NameTakenBySomethingElseCannotBeCreated)
{
    TestRegionName name("taken");
    ASSERT_TRUE(name.block());
    shm::Handle handle = shm::createOrOpen(name.str(), RegionSize);
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(shm::mapView(handle, RegionSize).bytes, nullptr);
    shm::Handle reader;
    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Failed);
    EXPECT_FALSE(reader.valid());
    EXPECT_FALSE(shm::lastErrorText().empty());
}

TEST(SharedMemory, ReaderSeesWhatTheWriterWrote)
{
    TestRegionName name("read");
    Mapped writer;
    writer.handle = shm::createOrOpen(name.str(), RegionSize);
    writer.view = shm::mapView(writer.handle, RegionSize);
    ASSERT_NE(writer.view.bytes, nullptr);
    std::memset(writer.view.bytes, 'D', RegionSize);

    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    std::uint8_t bytes[RegionSize];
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

}  // namespace
