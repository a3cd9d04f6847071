// Where Linux keeps the settings, a write that runs out of room, and a write through a link.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fileSizeLimit.h"
#include "platform/sys/userFiles.h"
#include "userFilesFolder.h"

namespace {

// Sets or unsets an environment variable for the test's span.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentSetting()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserFilesPosix, TheSettingsFolderIsInXdgConfigHomeElseInDotConfig)
{
    const EnvironmentSetting home("HOME", "/home/stage");
    {
        const EnvironmentSetting config("XDG_CONFIG_HOME", "/srv/config");
        EXPECT_EQ(sys::settingsFile("outputs.ini"), "/srv/config/lumeto-bridge/outputs.ini");
    }
    {
        const EnvironmentSetting relative("XDG_CONFIG_HOME", "config");  // to be ignored
        EXPECT_EQ(sys::settingsFile("outputs.ini"), "/home/stage/.config/lumeto-bridge/outputs.ini");
    }
    {
        const EnvironmentSetting empty("XDG_CONFIG_HOME", "");
        EXPECT_EQ(sys::settingsFile("outputs.ini"), "/home/stage/.config/lumeto-bridge/outputs.ini");
    }
    const EnvironmentSetting unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(sys::settingsFile("outputs.ini"), "/home/stage/.config/lumeto-bridge/outputs.ini");
}

// A full disk, as the file system sees it when a file may not grow: the write fails, says why,
// and the old file stays as it was (tests run as root, where permissions would stop nothing).
TEST(UserFilesPosix, AWriteThatRunsOutOfRoomLeavesTheOldFile)
{
    const UserFilesFolder folder("full");
    const std::string path = folder / "outputs.ini";
    const std::string old = "[outputs]\nsacn = true\n";
    UserFilesFolder::plant(path, old);
    std::string error;
    {
        const FileSizeLimit limit;
        ASSERT_TRUE(limit.limited());
        error = sys::replaceFile(path, std::string(4000, 'n'));
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(error.rfind("cannot write " + path + ".new-", 0), 0u) << error;
    EXPECT_EQ(sys::readWholeFile(path, 10000).content, old);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"outputs.ini"});
}

TEST(UserFilesPosix, TheNewFileKeepsTheOldOnesPermissionsAndANewFolderIsTheUsersAlone)
{
    const UserFilesFolder folder("mode");
    const std::string path = folder / "outputs.ini";
    UserFilesFolder::plant(path, "old");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_EQ(sys::replaceFile(path, "new"), "");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

    ASSERT_EQ(sys::replaceFile(folder / "made/outputs.ini", "new"), "");
    EXPECT_EQ(std::filesystem::status(folder / "made").permissions(), std::filesystem::perms(0700));
}

// outputs.ini as a link to a file kept elsewhere (a show's folder, a folder of dotfiles), through
// a link of links, relative as `ln -s` makes them: the write goes into the file at the end, which
// keeps its mode, and the links stay links.
TEST(UserFilesPosix, AWriteThroughALinkWritesTheFileItPointsToAndKeepsItsMode)
{
    const UserFilesFolder folder("link");
    std::filesystem::create_directories(folder / "shows");
    std::filesystem::create_directories(folder / "config");
    const std::string file = folder / "shows/tour.ini";
    UserFilesFolder::plant(file, "old");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    std::filesystem::create_symlink("tour.ini", folder / "shows/current.ini");
    const std::string link = folder / "config/outputs.ini";
    std::filesystem::create_symlink("../shows/current.ini", link);

    ASSERT_EQ(sys::replaceFile(link, "new"), "");
    EXPECT_EQ(std::filesystem::read_symlink(link), "../shows/current.ini");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "shows/current.ini"), "tour.ini");
    EXPECT_EQ(sys::readWholeFile(file, 100).content, "new");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::directory_iterator(folder / "config")->path().filename(), "outputs.ini");
}

// A link whose file is not there yet: the write makes it where the link points.
TEST(UserFilesPosix, AWriteThroughALinkToNoFileYetMakesTheFile)
{
    const UserFilesFolder folder("dangling");
    const std::string link = folder / "outputs.ini";
    std::filesystem::create_symlink(folder / "kept/outputs.ini", link);
    ASSERT_EQ(sys::replaceFile(link, "new"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(sys::readWholeFile(folder / "kept/outputs.ini", 100).content, "new");
}

}  // namespace
