// Reading what `previewReader --dump` printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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
