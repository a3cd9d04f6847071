// The program's command line, the program run as its own process: wrong use ends it with code 2
// and one line on standard error, followed by a line pointing to --help, before it does anything
// else; --help and --version end it with code 0 and their text on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "bridgeProcess.h"
#include "output/sharedMemoryOutput.h"
#include "platform/shm/sharedMemory.h"
#include "platform/sys/singleInstance.h"
#include "previewRegionsCleanup.h"
#include "support/testProcess.h"
#include "toolRun.h"
#include "version/projectVersion.h"

namespace {

bool regionExists(const std::string& name)
{
    shm::Handle handle;
    const bool exists = shm::openReadOnly(name, handle) != shm::OpenResult::Missing;
    shm::close(handle);
    return exists;
}

runner::ToolRun runProgram(std::vector<std::string> args)
{
    args.insert(args.begin(), BRIDGE_PROGRAM);
    return runner::runTool(args, runner::ErrorStream::Apart);
}

std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args)
        line += "[" + arg + "]";
    return line;
}

class ProgramCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A runtime directory of the test's own (Linux), where the test claims the program's
        // name for all its runs: a program that made its single-copy check before reading its
        // command line would end with code 1.
        runtimeDir_ = std::filesystem::temp_directory_path() /
                      ("command-line-" + std::to_string(testProcess::id()));
        std::filesystem::create_directories(runtimeDir_);
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);
        testProcess::setEnv("XDG_RUNTIME_DIR", runtimeDir_.string().c_str());
        claim_.emplace("lumeto-bridge");
        ASSERT_TRUE(claim_->first()) << "another copy of the program runs in this session";
        for (const std::string name : {PreviewRegion1, PreviewRegion2})
            if (!regionExists(name))
                missingRegions_.push_back(name);
        std::string taken;
        portsFree_ = runner::productionPortsFree(taken);
    }
    void TearDown() override
    {
        claim_.reset();
        testProcess::unsetEnv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtimeDir_);
    }

    // Nothing is left behind: no region appeared (on Windows the program's would be gone with
    // it, so this holds there by itself), and the ports are free.
    void expectNothingTouched(const std::string& what)
    {
        for (const std::string& name : missingRegions_)
            EXPECT_FALSE(regionExists(name)) << what << ": region " << name << " appeared";
        std::string taken;
        if (portsFree_) {
            EXPECT_TRUE(runner::productionPortsFree(taken)) << what << ": " << taken << " is taken";
        }
    }

    const runner::PreviewRegionsCleanup cleanup_;  // first in, last out: program runs take turns
    std::filesystem::path runtimeDir_;
    std::optional<sys::SingleInstance> claim_;
    std::vector<std::string> missingRegions_;
    bool portsFree_ = false;
};

TEST_F(ProgramCommandLine, HelpAndVersionPrintTheirTextAndEndWithZero)
{
    const runner::ToolRun help = runProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    EXPECT_EQ(help.output.rfind("usage: lumeto-bridge [--sacn] ", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--interface ADDRESS|NAME "), std::string::npos) << help.output;
    EXPECT_EQ(help.errors, "");

    const runner::ToolRun version = runProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    EXPECT_EQ(version.output, "lumeto-bridge " LUMETO_VERSION "\n");
    EXPECT_EQ(version.errors, "");
    expectNothingTouched("--help and --version");
}

TEST_F(ProgramCommandLine, WrongUseEndsWithTwoAndOneLineBeforeAnythingElse)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--sacn", "--sacn-priority"}, "--sacn-priority needs a value"},
        {{"--sacn", "--sacn-priority", "201"}, "bad value for --sacn-priority: '201' (a priority 0..200)"},
        {{"--sacn", "--sacn-universes", "4,4"},
         "bad value for --sacn-universes: '4,4' (universe 1 and 2 need different universe numbers)"},
        {{"--sacn-preview"}, "--sacn-preview needs --sacn"},
        {{"--sacn", "--artnet-universes", "0,1"}, "--artnet-universes needs --artnet"},
        {{"--artnet", "--artnet-unicast", "198.18.0.2", "--artnet-broadcast"},
         "--artnet-broadcast cannot go together with --artnet-unicast"},
        {{"--interface", "Ethernet 2"}, "--interface needs --sacn, --artnet, --sacn-input or --artnet-input"},
        {{"--artnet", "--interface", "Ethernet 2 "},  // blanks reach the program as they were given
         "bad value for --interface: 'Ethernet 2 ' (an IPv4 address such as 198.18.1.20, or an interface "
         "name such as eth1 or \"Ethernet 2\")"},
    };
    for (const Case& c : cases) {
        const runner::ToolRun run = runProgram(c.args);
        EXPECT_EQ(run.exitCode, 2) << joined(c.args) << "\n" << run.errors;
        EXPECT_EQ(run.errors, "lumeto-bridge: " + c.line + "\nRun with --help for more information.\n")
            << joined(c.args);
        EXPECT_EQ(run.output, "") << joined(c.args);
        expectNothingTouched(joined(c.args));
    }
}

// Whatever is attached to the machine: the line for none, or a line per interface that begins
// with its index.
TEST_F(ProgramCommandLine, UsbListPrintsTheAttachedInterfacesAndEndsWithZero)
{
    const runner::ToolRun run = runProgram({"--usb-list"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
    if (run.output != "no FTDI interface attached\n") {
        std::size_t index = 0;
        for (std::size_t at = 0; at < run.output.size(); at = run.output.find('\n', at) + 1)
            EXPECT_EQ(run.output.compare(at, 3, std::to_string(index++) + "  "), 0) << run.output;
    }
    expectNothingTouched("--usb-list");
}

}  // namespace
