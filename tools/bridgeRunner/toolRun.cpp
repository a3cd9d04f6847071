#include "toolRun.h"

namespace runner {

ToolRun runTool(const std::vector<std::string>& argv, ErrorStream errorStream)
{
    ToolRun run;
    ChildProcess tool;
    std::string error;
    if (argv.empty() || !tool.start(argv, {}, error, errorStream)) {
        run.output = argv.empty() ? std::string("no tool to start") : error;
        return run;
    }
    // A tool that hangs is ended after a minute and reported as not exiting normally.
    const ProcessEnd end = tool.wait(std::chrono::minutes(1));
    run.output = tool.output();
    run.errors = tool.errors();
    if (end.exited)
        run.exitCode = end.code;
    return run;
}

}  // namespace runner
