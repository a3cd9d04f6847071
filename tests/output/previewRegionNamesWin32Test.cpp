// The preview regions carry exactly the names that the preview opens. These names are every
// bridge's, a program that another test starts included: this test runs alone.
#include <string>
#include <utility>
#include <windows.h>

#include "output/sharedMemoryOutputFixture.h"

namespace {

TEST_F(SharedMemoryOutputTest, RegionsCarryThePreviewsNames)
{
    bridge = std::make_unique<Bridge>();  // the program's own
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

}  // namespace
