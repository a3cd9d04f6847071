// The window publishing the current frame in preview regions of the test's own, on real shared
// memory: what the tests of every system share.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/windowFixture.h"
#include "intake/frameStore.h"
#include "output/sharedMemoryOutput.h"
#include "platform/testRegionName.h"
#include "platform/ui/testHooks.h"

inline const std::string ZeroText = std::string(1024, '0') + '\0';

// A full frame: universe 1, universe 2, checksum.
inline std::vector<std::uint8_t> fullFrame(const std::vector<std::uint8_t>& universe1,
                                    const std::vector<std::uint8_t>& universe2)
{
    std::vector<std::uint8_t> frame(1025, 0);
    std::copy(universe1.begin(), universe1.end(), frame.begin());
    std::copy(universe2.begin(), universe2.end(), frame.begin() + 512);
    frame[1024] = FrameSum(frame.data(), 1024);
    return frame;
}

// What a reader finds in the region: up to 1025 bytes.
inline std::string regionText(shm::Handle reader)
{
    char bytes[MapSize];
    const std::int64_t got = shm::readRegion(reader, reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes);
    return got < 0 ? "(unreadable)" : std::string(bytes, static_cast<std::size_t>(got));
}

inline std::string regionText(const std::string& name)
{
    shm::Handle reader;
    if (shm::openReadOnly(name, reader) != shm::OpenResult::Opened)
        return "(no region)";
    const std::string text = regionText(reader);
    shm::close(reader);
    return text;
}

// The window is created by each test, after it has prepared the regions; message boxes are
// recorded and dismissed.
class SharedMemoryOutputTest : public WindowTest {
protected:
    TestRegionName region1{"out1"};
    TestRegionName region2{"out2"};
    std::vector<std::string> messages;
    std::function<void()> whileBoxIsOpen;

    void SetUp() override
    {
        bridge->Preview.MapName1 = region1.str();
        bridge->Preview.MapName2 = region2.str();
        ui::setMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
            messages.push_back(box.text);
            if (whileBoxIsOpen)
                whileBoxIsOpen();
            ui::closeOpenMessageBox();
        });
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        ui::setMessageBoxObserver(nullptr);
    }

    void tickWith(const std::vector<std::uint8_t>& frame)
    {
        ASSERT_TRUE(bridge->Frames.StoreFrame(frame.data(), static_cast<std::int32_t>(frame.size())));
        form->tmrOUTTimer(nullptr);
    }
};
