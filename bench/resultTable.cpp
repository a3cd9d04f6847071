#include "resultTable.h"

#include <cstdio>

void ResultTable::add(BenchFigure figure)
{
    figures_.push_back(std::move(figure));
}

void ResultTable::note(const std::string& text)
{
    notes_.push_back(text);
}

void ResultTable::print(std::ostream& out) const
{
    char line[256];
    std::snprintf(line, sizeof line, "%-34s %-28s %12s   %-12s %s\n", "benchmark", "figure",
                  "measured", "goal", "");
    out << line;
    out << std::string(96, '-') << '\n';
    for (const auto& f : figures_) {
        char value[32], goal[32] = "";
        std::snprintf(value, sizeof value, "%.2f %s", f.value, f.unit.c_str());
        const char* verdict = "";
        if (f.goalAtMost) {
            std::snprintf(goal, sizeof goal, "<= %g %s", *f.goalAtMost, f.unit.c_str());
            verdict = f.value <= *f.goalAtMost ? "met" : "MISSED";
        }
        std::snprintf(line, sizeof line, "%-34s %-28s %12s   %-12s %s\n", f.benchmark.c_str(),
                      f.figure.c_str(), value, goal, verdict);
        out << line;
    }
    for (const auto& text : notes_)
        out << "note: " << text << '\n';
}

bool ResultTable::allGoalsMet() const
{
    for (const auto& f : figures_)
        if (f.goalAtMost && f.value > *f.goalAtMost)
            return false;
    return true;
}
