// Where Windows keeps the settings, names outside the ANSI code page, and a write whose old file
// another program holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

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

// A profile whose name has characters outside the ANSI code page (C:\Users\Жанна): the settings
// file's path comes whole, in UTF-8, the file is written, replaced and read there, and a message
// names it in the code page.
TEST(UserFilesWin32, AProfileNamedOutsideTheCodePageKeepsItsSettings)
{
    const UserFilesFolder folder("profile");
    const std::wstring roaming =
        std::filesystem::path(folder.str()).wstring() + L"\\\u0416\u0430\u043D\u043D\u0430\\AppData\\Roaming";
    const std::string roamingUtf8 = folder.str() + "\\\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0\\AppData\\Roaming";
    wchar_t old[MAX_PATH + 1] = {};
    const bool wasSet = GetEnvironmentVariableW(L"APPDATA", old, MAX_PATH + 1) > 0;
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", roaming.c_str()));
    const std::string path = sys::settingsFile("outputs.ini");
    SetEnvironmentVariableW(L"APPDATA", wasSet ? old : nullptr);

    EXPECT_EQ(path, roamingUtf8 + "\\LumetoNet Bridge\\outputs.ini");
    ASSERT_EQ(sys::replaceFile(path, "[outputs]\r\nsacn = true\r\n"), "");
    ASSERT_EQ(sys::replaceFile(path, "[outputs]\r\nartnet = true\r\n"), "");
    EXPECT_NE(GetFileAttributesW((roaming + L"\\LumetoNet Bridge\\outputs.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    const sys::FileRead read = sys::readWholeFile(path, 1000);
    EXPECT_EQ(read.status, sys::FileRead::Status::Read) << read.error;
    EXPECT_EQ(read.content, "[outputs]\r\nartnet = true\r\n");
    if (GetACP() == 1252) {  // Western European: no Cyrillic letters
        EXPECT_EQ(sys::pathText(path), folder.str() + "\\?????\\AppData\\Roaming\\LumetoNet Bridge\\outputs.ini");
    }
}

// --settings as the command line carries it, in the ANSI code page: the same file as its name in
// UTF-8.
TEST(UserFilesWin32, APathFromTheCommandLineNamesTheSameFile)
{
    const UserFilesFolder folder("command-line");
    const std::wstring name = L"Caf\u00E9.ini";
    char ansi[32] = {};
    BOOL lacking = FALSE;
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi, sizeof ansi, nullptr, &lacking);
    if (lacking)
        GTEST_SKIP() << "the ANSI code page has no e with acute accent";
    const std::string given = folder.str() + "\\" + ansi;
    const std::string path = sys::pathFromCommandLine(given);
    EXPECT_EQ(path, folder.str() + "\\Caf\xC3\xA9.ini");
    ASSERT_EQ(sys::replaceFile(path, "[outputs]\r\n"), "");
    EXPECT_NE(GetFileAttributesW((std::filesystem::path(folder.str()).wstring() + L"\\" + name).c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(sys::pathText(path), given);
}

}  // namespace
