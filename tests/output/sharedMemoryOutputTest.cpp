// The window publishing the current frame in the two preview regions, on real shared memory.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/windowFixture.h"
#include "intake/frameStore.h"
#include "output/runPreviewReader.h"
#include "output/sharedMemoryOutput.h"
#include "output/sharedMemoryOutputFixture.h"
#include "platform/testRegionName.h"

namespace {

TEST_F(SharedMemoryOutputTest, FirstTickWithNoFramePublishesZeroDigits)
{
    createWindow();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(bridge->Preview.MapReady);
    EXPECT_EQ(regionText(region1.str()), std::string(MapSize, '\0')) << "nothing before a tick";

    form->tmrOUTTimer(nullptr);
    EXPECT_EQ(regionText(region1.str()), ZeroText);
    EXPECT_EQ(regionText(region2.str()), ZeroText);
    EXPECT_GE(region1.size(), 1025);
    EXPECT_GE(region2.size(), 1025);
}

TEST_F(SharedMemoryOutputTest, EachUniverseReachesItsOwnRegion)
{
    createWindow();
    tickWith(fullFrame({}, {255, 0, 16}));
    EXPECT_EQ(regionText(region2.str()), "FF0010" + std::string(1018, '0') + '\0');
    EXPECT_EQ(regionText(region1.str()), ZeroText);

    tickWith(fullFrame(std::vector<std::uint8_t>(512, 255), {}));
    EXPECT_EQ(regionText(region1.str()), std::string(1024, 'F') + '\0');
    EXPECT_EQ(regionText(region2.str()), ZeroText);
}

TEST_F(SharedMemoryOutputTest, FrameFailingItsChecksumChangesNeitherRegion)
{
    createWindow();
    tickWith(fullFrame({1, 2, 3}, {4, 5, 6}));
    const std::string before1 = regionText(region1.str());
    const std::string before2 = regionText(region2.str());

    std::vector<std::uint8_t> bad = fullFrame({9, 9, 9}, {9, 9, 9});
    ++bad[1024];
    tickWith(bad);
    EXPECT_EQ(regionText(region1.str()), before1);
    EXPECT_EQ(regionText(region2.str()), before2);
    EXPECT_EQ(before1.substr(0, 6), "010203");
}

TEST_F(SharedMemoryOutputTest, UncheckedMap3DFreezesBothRegionsUntilCheckedAgain)
{
    createWindow();
    tickWith(fullFrame({0x11}, {0x22}));
    form->CheckBoxMap3D.setChecked(false);
    tickWith(fullFrame({0x33}, {0x44}));
    EXPECT_EQ(bridge->Frames.DmxFrame[0], 0x33) << "the frame still becomes current";
    EXPECT_EQ(regionText(region1.str()).substr(0, 2), "11");
    EXPECT_EQ(regionText(region2.str()).substr(0, 2), "22");

    form->CheckBoxMap3D.setChecked(true);
    form->tmrOUTTimer(nullptr);
    EXPECT_EQ(regionText(region1.str()).substr(0, 2), "33");
    EXPECT_EQ(regionText(region2.str()).substr(0, 2), "44");
}

TEST_F(SharedMemoryOutputTest, RegionsThatExistAreUsed)
{
    ASSERT_TRUE(region1.plant(MapSize, 'X'));  // as a preview that started first leaves them
    ASSERT_TRUE(region2.plant(4096, 'Y'));
    // A reader holding the regions sees the program's text only if they are the same regions.
    shm::Handle reader1;
    shm::Handle reader2;
    ASSERT_EQ(shm::openReadOnly(region1.str(), reader1), shm::OpenResult::Opened);
    ASSERT_EQ(shm::openReadOnly(region2.str(), reader2), shm::OpenResult::Opened);

    createWindow();
    EXPECT_TRUE(messages.empty());
    tickWith(fullFrame({0xAB}, {0xCD}));
    EXPECT_EQ(regionText(reader1), "AB" + std::string(1022, '0') + '\0');
    EXPECT_EQ(regionText(reader2), "CD" + std::string(1022, '0') + '\0');
    std::uint8_t beyond[4096];
    ASSERT_EQ(shm::readRegion(reader2, beyond, sizeof beyond), 4096);
    EXPECT_EQ(beyond[MapSize], 'Y') << "nothing written past the text";
    shm::close(reader1);
    shm::close(reader2);
}

TEST_F(SharedMemoryOutputTest, RegionThatCannotBeCreatedGivesItsTwoMessagesAndTheOtherWorks)
{
    struct Case {
        int failing;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"Donot create FileMapping1 DMX!", "Donot connect FileMapping1 Dmx!"}},
        {2, {"Donot create FileMapping2 DMX!", "Donot connect FileMapping2 Dmx!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        const TestRegionName& working = c.failing == 1 ? region2 : region1;
        TestRegionName& failing = c.failing == 1 ? region1 : region2;
        ASSERT_TRUE(failing.block());  // the name is taken
        messages.clear();
        std::vector<bool> readyWhileOpen;
        whileBoxIsOpen = [&] {
            readyWhileOpen.push_back(bridge->Preview.MapReady);
            bridge->mainForm->tmrOUTTimer(nullptr);  // the timers keep running under the box
        };

        createWindow();
        EXPECT_EQ(messages, c.expected);
        EXPECT_EQ(readyWhileOpen, std::vector<bool>(2, false));
        EXPECT_EQ(regionText(working.str()), std::string(MapSize, '\0')) << "no write during set-up";
        EXPECT_TRUE(bridge->Preview.MapReady);

        tickWith(fullFrame({0x5A}, {0x5A}));
        EXPECT_EQ(regionText(working.str()).substr(0, 4), "5A00");
        EXPECT_EQ(bridge->Preview.MapView1.bytes == nullptr, c.failing == 1);
        EXPECT_EQ(bridge->Preview.MapView2.bytes == nullptr, c.failing == 2);

        form.reset();
        failing.unblock();
        shm::remove(working.str());
    }
}

TEST_F(SharedMemoryOutputTest, NothingIsWrittenAfterFileMappingToOFF)
{
    createWindow();
    form->tmrOUTTimer(nullptr);
    bridge->Preview.FileMappingToOFF();
    EXPECT_FALSE(bridge->Preview.MapReady);

    // Our own mark in the region: no later tick may overwrite it.
    shm::Handle handle = shm::createOrOpen(region1.str(), MapSize);
    shm::View view = shm::mapView(handle, MapSize);
    ASSERT_NE(view.bytes, nullptr);
    std::memset(view.bytes, 'M', MapSize);
    tickWith(fullFrame({1}, {2}));
    bridge->Preview.SendTo3D(bridge->Frames.DmxFrame);
    form.reset();  // FormDestroy releases again: harmless
    EXPECT_EQ(regionText(region1.str()), std::string(MapSize, 'M'));
    shm::unmapView(view);
    shm::close(handle);
}

TEST_F(SharedMemoryOutputTest, PreviewReaderShowsWhatTheWindowPublished)
{
    createWindow();
    std::vector<std::uint8_t> universe1(512);
    std::vector<std::uint8_t> universe2(512);
    for (int k = 0; k < 512; ++k) {
        universe1[k] = static_cast<std::uint8_t>(k * 3);
        universe2[k] = static_cast<std::uint8_t>(k ^ 0x55);
    }
    tickWith(fullFrame(universe1, universe2));

    const ReaderRun run = runPreviewReader("--dump --name1 " + region1.str() + " --name2 " + region2.str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<int> shown1 = dumpedLevels(run.output, 1);
    const std::vector<int> shown2 = dumpedLevels(run.output, 2);
    ASSERT_EQ(shown1.size(), 512u);
    ASSERT_EQ(shown2.size(), 512u);
    for (int k = 0; k < 512; ++k) {
        EXPECT_EQ(shown1[k], universe1[k]) << k;
        EXPECT_EQ(shown2[k], universe2[k]) << k;
    }
}

}  // namespace
