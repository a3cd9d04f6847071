// Where Windows keeps the settings, and a write whose old file another program holds.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/sys/userFiles.h"
#include "userFilesFolder.h"

namespace {

TEST(UserFilesWin32, TheSettingsFolderIsInTheUsersRoamingApplicationData)
{
    char old[MAX_PATH + 1] = {};
    const bool wasSet = GetEnvironmentVariableA("APPDATA", old, sizeof old) > 0;
    ASSERT_TRUE(SetEnvironmentVariableA("APPDATA", "D:\\Profiles\\stage\\AppData\\Roaming"));
    EXPECT_EQ(sys::settingsFile("outputs.ini"), "D:\\Profiles\\stage\\AppData\\Roaming\\LumetoNet Bridge\\outputs.ini");
    // Unset, the shell's own name of the folder.
    SetEnvironmentVariableA("APPDATA", nullptr);
    const std::string shells = sys::settingsFile("outputs.ini");
    EXPECT_EQ(shells.rfind("\\LumetoNet Bridge\\outputs.ini"), shells.size() - 29) << shells;
    SetEnvironmentVariableA("APPDATA", wasSet ? old : nullptr);
}

// The old file open in a program that lets nobody delete or rename it (an editor, a backup):
// the move fails, the write says so, and the old file stays as it was.
TEST(UserFilesWin32, AWriteOverAFileHeldOpenFailsAndLeavesIt)
{
    const UserFilesFolder folder("held");
    const std::string path = folder / "outputs.ini";
    const std::string old = "[outputs]\r\nsacn = true\r\n";
    UserFilesFolder::plant(path, old);
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = sys::replaceFile(path, "[outputs]\r\nartnet = true\r\n");
    CloseHandle(held);
    EXPECT_EQ(error.rfind("cannot replace " + path + ": ", 0), 0u) << error;
    EXPECT_EQ(sys::readWholeFile(path, 1000).content, old);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"outputs.ini"});
}

}  // namespace
