// Reading what `previewReader --dump` printed.
#pragma once

#include <cstdint>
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

// The levels that a --dump of `frame` (its 1024 channels first) shows for one universe.
inline std::vector<int> frameLevels(const std::vector<std::uint8_t>& frame, int universe)
{
    const auto begin = frame.begin() + (universe == 1 ? 0 : 512);
    return std::vector<int>(begin, begin + 512);
}
