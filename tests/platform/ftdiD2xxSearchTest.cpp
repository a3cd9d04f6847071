// Where the D2XX backend takes ftd2xx.dll from, in a process whose library search is hardened as
// every program's is: from beside the program, never from the working folder. Built into two
// test folders (tests/platform/CMakeLists.txt): one with the stand-in beside the executable and
// a working folder without it, one the other way round.
#include "platform/ftdi/ftdiDriver.h"
#include "platform/sys/librarySearch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "ftd2xxStandIn/standInControl.h"

namespace {

namespace fs = std::filesystem;

fs::path programFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path loadedFrom(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return fs::path(path);
}

TEST(D2xxSearch, TakesTheStandInBesideTheProgramAndNeverTheOneInTheWorkingFolder)
{
    sys::hardenLibrarySearch();
    ASSERT_TRUE(SetCurrentDirectoryA(WORKING_FOLDER));
    const bool beside = fs::exists(programFolder() / "ftd2xx.dll");
    ASSERT_NE(beside, fs::exists("ftd2xx.dll")) << "one stand-in: beside the program or in the working folder";
    ASSERT_EQ(GetModuleHandleA("ftd2xx.dll"), nullptr) << "nothing has loaded a library of that name yet";
    // A stand-in that is loaded lists this device.
    ASSERT_TRUE(SetEnvironmentVariableA(StandInDevices, "FTSEARCH"));

    std::uint32_t count = 77;
    ASSERT_EQ(ftdi::systemDriver().countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, beside ? 1u : 0u);
    const HMODULE loaded = GetModuleHandleA("ftd2xx.dll");
    if (beside) {
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(fs::equivalent(loadedFrom(loaded), programFolder() / "ftd2xx.dll"));
    } else {
        EXPECT_EQ(loaded, nullptr);
        // Nor does a plain load of the name in this process, hardened as the programs are.
        EXPECT_EQ(LoadLibraryA("ftd2xx.dll"), nullptr);
    }
}

}  // namespace
