// The settings file, the program run as its own process: the file in the user's settings
// folder switches sACN on (also in a profile named in letters that Windows' code page lacks), the
// command line goes over it for one run without writing it back, a file with a bad key still
// starts the bridge, and a start without a file writes none.
// Runs alone (the ports are fixed) and is skipped while a port is taken.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "platform/sys/userFiles.h"
#include "previewRegionsCleanup.h"
#include "support/testProcess.h"

using namespace std::chrono_literals;

namespace {

// A path of the program's, in UTF-8 (std::filesystem takes a plain string in another encoding on
// Windows).
std::filesystem::path fromUtf8(const std::string& path)
{
    return std::u8string(path.begin(), path.end());
}

std::string contentOf(const std::string& path)
{
    std::ifstream file(fromUtf8(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The settings folder's place (SETTINGS_HOME: XDG_CONFIG_HOME, or Windows' APPDATA) in a folder
// of the test's own.
class SettingsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string taken;
        if (!runner::productionPortsFree(taken))
            GTEST_SKIP() << taken << " is in use; these tests need the program's own ports";
        home_ = std::filesystem::temp_directory_path() / ("settings-program-" + std::to_string(testProcess::id()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        testProcess::setEnv(SETTINGS_HOME, home_.string().c_str());
        usualFile_ = sys::settingsFile("outputs.ini");
        ASSERT_EQ(usualFile_.rfind(home_.string(), 0), 0u) << usualFile_;
    }
    void TearDown() override
    {
        testProcess::unsetEnv(SETTINGS_HOME);
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

    static void write(const std::string& path, const std::string& content)
    {
        std::filesystem::create_directories(fromUtf8(path).parent_path());
        std::ofstream(fromUtf8(path), std::ios::binary) << content;
    }

    // Runs the program with `args` until it serves and `line` (if any) is in its output, then ends it
    // as a user would; what it printed.
    std::string run(const std::vector<std::string>& args, const std::string& line)
    {
        runner::BridgeProcess program(BRIDGE_PROGRAM);
        std::string error;
        EXPECT_TRUE(program.start(error, args)) << error;
        EXPECT_TRUE(program.waitUntilListening(20s)) << "it printed:\n" << program.output();
        if (!line.empty()) {
            EXPECT_TRUE(waitUntil([&] { return program.output().find(line) != std::string::npos; }, 10s))
                << "no \"" << line << "\"; it printed:\n"
                << program.output();
        }
        const runner::ProcessEnd end = program.stop(15s);
        EXPECT_TRUE(end.exited && end.code == 0) << "the program " << end.describe();
        return program.output();
    }

    const runner::PreviewRegionsCleanup cleanup_;  // first in, last out
    std::filesystem::path home_;
    std::string usualFile_;
};

// Wine too names loopback by its Linux name.
const std::string SacnOnLoopback = "multicast on lo (127.0.0.1)";

TEST_F(SettingsProgram, TheUsualFileSwitchesSacnOnAndAStartWithoutOneWritesNone)
{
    const std::string printed = run({}, "");
    EXPECT_EQ(printed.find("sACN"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Settings"), std::string::npos) << printed;
    EXPECT_TRUE(std::filesystem::is_empty(home_)) << "a start without a file made something in " << home_;

    const std::string file = "\xEF\xBB\xBF; the stage\r\n[outputs]\r\nsacn = true\r\ninterface = lo\r\n";
    write(usualFile_, file);
    const std::string withFile = run({}, "sACN: universes 1 and 2, " + SacnOnLoopback + ", priority 100");
    EXPECT_EQ(withFile.find("Settings"), std::string::npos) << withFile;
    EXPECT_EQ(contentOf(usualFile_), file);
}

// C:\Users\Жанна on a Windows whose ANSI code page has no Cyrillic letters.
TEST_F(SettingsProgram, TheUsualFileOfAProfileNamedInAnyLettersIsRead)
{
    const std::u8string folder = (home_ / u8"\u0416\u0430\u043D\u043D\u0430").u8string();  // Жанна
    const std::string profile(folder.begin(), folder.end());
    testProcess::setEnv(SETTINGS_HOME, profile.c_str());
    const std::string file = sys::settingsFile("outputs.ini");
    ASSERT_EQ(file.rfind(profile, 0), 0u) << file;
    write(file, "[outputs]\nsacn = true\ninterface = lo\n");
    const std::string printed = run({}, "sACN: universes 1 and 2, " + SacnOnLoopback + ", priority 100");
    EXPECT_EQ(printed.find("Settings"), std::string::npos) << printed;
}

TEST_F(SettingsProgram, TheCommandLineGoesOverTheFileForOneRunAndIsNotWrittenBack)
{
    const std::string path = (home_ / "stage.ini").string();
    const std::string file = "[outputs]\nsacn = true\nsacn-universes = 3,4\nsacn-priority = 120\ninterface = lo\n";
    write(path, file);
    run({"--settings", path, "--sacn-universes", "5,6"},
        "sACN: universes 5 and 6, " + SacnOnLoopback + ", priority 120");
    EXPECT_EQ(contentOf(path), file);
    EXPECT_FALSE(std::filesystem::exists(usualFile_));
}

TEST_F(SettingsProgram, AFileWithABadKeyStillStartsTheBridgeAndSaysWhichLine)
{
    write(usualFile_, "[outputs]\nsacn = true\nsacn-prority = 150\ninterface = lo\n");
    const std::string printed = run({}, "sACN: universes 1 and 2, " + SacnOnLoopback + ", priority 100");
    const std::string said = "Settings: " + usualFile_ + " line 3: sacn-prority ignored: unknown option 'sacn-prority'";
    EXPECT_NE(printed.find(said + "\n"), std::string::npos) << printed;
}

}  // namespace
