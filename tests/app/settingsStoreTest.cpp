// The settings file on disk: written whole, read back, and a file that cannot be read or written
// said in one line while the start goes on without it.
#include <gtest/gtest.h>

#include "app/settingsStore.h"
#include "app/commandLineOf.h"
#include "platform/sys/userFiles.h"
#include "platform/userFilesFolder.h"

namespace {

TEST(SettingsStore, WhatIsSavedLoadsBackAndStartsTheBridgeUnderTheCommandLine)
{
    const UserFilesFolder folder("settings-saved");
    const std::string path = folder / "LumetoNet Bridge/outputs.ini";  // the folder made by the write
    const BridgeOptions options = optionsOf({"--sacn", "--sacn-priority", "120", "--interface", "lo", "--usb",
                                             "EN123456=pro:1", "--sacn-channels", "1:1-200,301-310"});
    ASSERT_EQ(settings::SaveSettings(path, options), "");

    const settings::LoadedSettings loaded = settings::LoadSettings(path);
    EXPECT_EQ(loaded.messages, std::vector<std::string>{});
    EXPECT_TRUE(loaded.options == options);

    const settings::MergedOptions start = settings::StartOptions(split({"--settings", path, "--sacn-priority", "150"}));
    EXPECT_EQ(start.messages, std::vector<std::string>{});
    EXPECT_FALSE(start.wrongUse);
    BridgeOptions overridden = options;
    overridden.sacn.priority = 150;
    EXPECT_TRUE(start.options == overridden);
    // The command line's options are not written back.
    EXPECT_TRUE(settings::LoadSettings(path).options == options);

    EXPECT_EQ(settings::SettingsFileOf(split({"--settings", path})), path);
    EXPECT_EQ(settings::SettingsFileOf(split({"--sacn"})), settings::UsualSettingsFile());
    EXPECT_NE(settings::UsualSettingsFile(), "");
}

TEST(SettingsStore, AFileThatCannotBeReadIsSaidOnceAndTheStartGoesOnWithoutIt)
{
    const UserFilesFolder folder("settings-unread");
    const settings::MergedOptions unread = settings::StartOptions(split({"--settings", folder.str(), "--artnet"}));
    ASSERT_EQ(unread.messages.size(), 1u);
    EXPECT_EQ(unread.messages[0].rfind("Settings: cannot read " + folder.str() + " (", 0), 0u) << unread.messages[0];
    EXPECT_NE(unread.messages[0].find("), so no output is taken from it"), std::string::npos) << unread.messages[0];
    EXPECT_FALSE(unread.wrongUse);
    EXPECT_TRUE(unread.options == optionsOf({"--artnet"}));

    // A file named on the command line that is not there is news; the usual one missing is not.
    const std::string missing = folder / "missing.ini";
    EXPECT_EQ(settings::StartOptions(split({"--settings", missing})).messages,
              std::vector<std::string>{"Settings: there is no file " + missing + ", so no output is taken from it"});
    EXPECT_EQ(settings::LoadSettings(missing).messages, std::vector<std::string>{});
    EXPECT_TRUE(settings::LoadSettings(missing).options == BridgeOptions{});
}

TEST(SettingsStore, AFileWithABadKeyStartsWithTheRestAndSaysWhichLine)
{
    const UserFilesFolder folder("settings-bad-key");
    const std::string path = folder / "outputs.ini";
    UserFilesFolder::plant(path, "[outputs]\r\nsacn = true\r\nsacn-priority = 300\r\ninterface = lo\r\n");
    const settings::MergedOptions start = settings::StartOptions(split({"--settings", path}));
    EXPECT_EQ(start.messages, std::vector<std::string>{"Settings: " + path + " line 3: sacn-priority ignored: bad "
                                                       "value for --sacn-priority: '300' (a priority 0..200)"});
    EXPECT_TRUE(start.options == optionsOf({"--sacn", "--interface", "lo"}));
}

TEST(SettingsStore, AWriteThatFailsSaysWhyAndLeavesTheOldFile)
{
    const UserFilesFolder folder("settings-unwritten");
    const std::string blocker = folder / "blocker";
    UserFilesFolder::plant(blocker, "a file where the folder should be");
    const std::string error = settings::SaveSettings(folder / "blocker/outputs.ini", optionsOf({"--sacn"}));
    EXPECT_EQ(error, "Settings: not written to " + (folder / "blocker/outputs.ini") + ": " + blocker +
                         " is not a folder");

    // Options that the command line would refuse together are not written at all.
    const std::string path = folder / "outputs.ini";
    ASSERT_EQ(settings::SaveSettings(path, optionsOf({"--artnet"})), "");
    BridgeOptions clash = optionsOf({"--artnet", "--artnet-broadcast"});
    clash.artnet.unicast = {0xC6120003};
    EXPECT_EQ(settings::SaveSettings(path, clash), "Settings: not written to " + path +
                                                       ": --artnet-broadcast cannot go together with --artnet-unicast");
    EXPECT_TRUE(settings::LoadSettings(path).options == optionsOf({"--artnet"}));
}

}  // namespace
