// Runs the previewReader tool and collects what it printed (stdout and stderr) and its exit code.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "output/dumpedLevels.h"
#include "toolRun.h"

using ReaderRun = runner::ToolRun;

// `arguments` are separated by blanks.
inline runner::ToolRun runPreviewReader(const std::string& arguments)
{
    std::vector<std::string> argv{PREVIEW_READER};
    std::istringstream words(arguments);
    for (std::string word; words >> word;)
        argv.push_back(word);
    return runner::runTool(argv);
}
