// Regions where they are Windows file mappings: fixed in size when first created, gone with the
// last handle, named exactly as given.
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/testRegionName.h"
#include "sharedMemoryTestRegion.h"

namespace {

// Windows keeps a region in whole pages.
constexpr std::size_t PageSize = 4096;

TEST(SharedMemoryWin32, RegionIsKeptInWholePages)
{
    struct Case {
        std::size_t created;
        long long seen;
    };
    for (const Case& c : {Case{10, 4096}, Case{RegionSize, 4096}, Case{PageSize + 1, 8192}}) {
        SCOPED_TRACE(c.created);
        TestRegionName name("pages");
        ASSERT_TRUE(name.plant(c.created, 'P'));
        EXPECT_EQ(name.size(), c.seen);
        shm::Handle reader;
        ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
        std::uint8_t bytes[3 * PageSize];
        EXPECT_EQ(shm::readRegion(reader, bytes, sizeof bytes), c.seen) << "a read stops at its end";
        EXPECT_EQ(bytes[c.created - 1], 'P');
        shm::close(reader);
    }
}

TEST(SharedMemoryWin32, ExistingSmallerRegionIsUsedAsItIsAndRefused)
{
    TestRegionName name("small");
    ASSERT_TRUE(name.plant(10, 'B'));  // as a program that made it smaller leaves it: one page
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), 2 * PageSize);
    ASSERT_TRUE(m.handle.valid()) << "opened, as it is";
    m.view = shm::mapView(m.handle, 2 * PageSize);
    EXPECT_EQ(m.view.bytes, nullptr) << "a write of two pages would run past its end";
    EXPECT_EQ(name.size(), static_cast<long long>(PageSize)) << "never grown";
    m.view = shm::mapView(m.handle, PageSize);
    ASSERT_NE(m.view.bytes, nullptr) << "what fits is mapped";
    EXPECT_EQ(m.view.bytes[9], 'B');
}

TEST(SharedMemoryWin32, RegionIsGoneWithItsLastHandle)
{
    TestRegionName name("last");
    Mapped writer;
    writer.handle = shm::createOrOpen(name.str(), RegionSize);
    writer.view = shm::mapView(writer.handle, RegionSize);
    ASSERT_NE(writer.view.bytes, nullptr);
    writer.view.bytes[0] = 'D';

    shm::Handle reader;
    ASSERT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Opened);
    EXPECT_FALSE(shm::remove(name.str())) << "nothing to remove";
    shm::unmapView(writer.view);
    shm::close(writer.handle);
    std::uint8_t byte = 0;
    EXPECT_EQ(shm::readRegion(reader, &byte, 1), 1) << "a reader that holds it keeps it";
    EXPECT_EQ(byte, 'D');
    shm::close(reader);

    EXPECT_EQ(shm::openReadOnly(name.str(), reader), shm::OpenResult::Missing);
}

TEST(SharedMemoryWin32, RegionCarriesExactlyItsNameInTheSessionNamespace)
{
    TestRegionName name("exact");
    Mapped m;
    m.handle = shm::createOrOpen(name.str(), RegionSize);
    m.view = shm::mapView(m.handle, RegionSize);
    ASSERT_NE(m.view.bytes, nullptr);
    std::memcpy(m.view.bytes, "FF00", 4);

    // As a preview opens it: by the bare name, and by the session's own namespace.
    for (const std::string& seen : {name.str(), "Local\\" + name.str()}) {
        SCOPED_TRACE(seen);
        const HANDLE other = OpenFileMappingA(FILE_MAP_READ, FALSE, seen.c_str());
        ASSERT_NE(other, nullptr);
        const void* view = MapViewOfFile(other, FILE_MAP_READ, 0, 0, 0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::memcmp(view, "FF00", 4), 0);
        UnmapViewOfFile(view);
        CloseHandle(other);
    }
}

}  // namespace
