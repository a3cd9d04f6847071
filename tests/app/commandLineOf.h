// Command lines for the tests, written as they would be typed after the program's name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandLine.h"

// `read` (ParseCommandLine, SplitCommandLine) of "lumeto-bridge" and `args`.
inline CommandLineResult parse(std::vector<std::string> args,
                               CommandLineResult (*read)(int, const char* const*) = ParseCommandLine)
{
    args.insert(args.begin(), "lumeto-bridge");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return read(static_cast<int>(argv.size()), argv.data());
}

inline CommandLineResult split(std::vector<std::string> args)
{
    return parse(std::move(args), SplitCommandLine);
}

// The options of a command line that must be good.
inline BridgeOptions optionsOf(std::vector<std::string> args)
{
    const CommandLineResult result = parse(std::move(args));
    EXPECT_EQ(result.action, CommandLineResult::Action::Run) << result.error;
    return result.options;
}
