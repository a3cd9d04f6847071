// Runs the previewReader tool and collects what it printed (stdout and stderr) and its exit code.
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

struct ReaderRun {
    int exitCode = -1;
    std::string output;
};

inline ReaderRun runPreviewReader(const std::string& arguments)
{
    ReaderRun run;
    const std::string command = std::string(PREVIEW_READER) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> chunk;
    while (const std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
        run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The 512 levels that a --dump printed for one universe (empty when it printed none).
inline std::vector<int> dumpedLevels(const std::string& output, int universe)
{
    std::vector<int> levels;
    std::istringstream lines(output);
    std::string line;
    bool inUniverse = false;
    while (std::getline(lines, line)) {
        if (line.rfind("universe ", 0) == 0) {
            inUniverse = line.rfind("universe " + std::to_string(universe) + " ", 0) == 0;
            continue;
        }
        const auto colon = line.find(':');
        if (!inUniverse || colon == std::string::npos)
            continue;
        std::istringstream values(line.substr(colon + 1));
        for (int v; values >> v;)
            levels.push_back(v);
    }
    return levels;
}
