// Runs one of our command-line tools to its end and keeps what it printed.
#pragma once

#include <string>
#include <vector>

#include "childProcess.h"

namespace runner {

struct ToolRun {
    int exitCode = -1;   // -1 when it could not start or did not exit normally
    std::string output;  // stdout, and stderr too unless it was kept apart
    std::string errors;  // stderr, when kept apart
};

ToolRun runTool(const std::vector<std::string>& argv, ErrorStream errorStream = ErrorStream::WithOutput);

}  // namespace runner
