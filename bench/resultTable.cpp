#include "resultTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool met(const BenchFigure& f)
{
    return (!f.goalAtMost || f.value <= *f.goalAtMost) && (!f.goalAtLeast || f.value >= *f.goalAtLeast);
}

}  // namespace

void ResultTable::add(BenchFigure figure)
{
    rows_.push_back({std::move(figure), {}});
}

void ResultTable::skipped(const std::string& benchmark, const std::string& why)
{
    BenchFigure figure;
    figure.benchmark = benchmark;
    rows_.push_back({std::move(figure), "skipped: " + why});
}

void ResultTable::note(const std::string& text)
{
    notes_.push_back(text);
}

void ResultTable::print(std::ostream& out) const
{
    char line[512];
    std::snprintf(line, sizeof line, "%-34s %-28s %12s   %-14s %s\n", "benchmark", "figure",
                  "measured", "goal", "");
    out << line;
    out << std::string(98, '-') << '\n';
    for (const auto& [f, skipped] : rows_) {
        if (!skipped.empty()) {
            std::snprintf(line, sizeof line, "%-34s %s\n", f.benchmark.c_str(), skipped.c_str());
            out << line;
            continue;
        }
        char value[32], goal[48] = "";
        std::snprintf(value, sizeof value, "%.2f %s", f.value, f.unit.c_str());
        const char* verdict = "";
        if (f.goalAtMost && f.goalAtLeast)
            std::snprintf(goal, sizeof goal, "%g to %g %s", *f.goalAtLeast, *f.goalAtMost, f.unit.c_str());
        else if (f.goalAtMost)
            std::snprintf(goal, sizeof goal, "<= %g %s", *f.goalAtMost, f.unit.c_str());
        else if (f.goalAtLeast)
            std::snprintf(goal, sizeof goal, ">= %g %s", *f.goalAtLeast, f.unit.c_str());
        if (f.goalAtMost || f.goalAtLeast)
            verdict = met(f) ? "met" : "MISSED";
        std::snprintf(line, sizeof line, "%-34s %-28s %12s   %-14s %s\n", f.benchmark.c_str(),
                      f.figure.c_str(), value, goal, verdict);
        out << line;
    }
    for (const auto& text : notes_)
        out << "note: " << text << '\n';
}

bool ResultTable::allGoalsMet() const
{
    for (const auto& row : rows_)
        if (row.skipped.empty() && !met(row.figure))
            return false;
    return true;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::clamp(p / 100 * (values.size() - 1), 0.0, values.size() - 1.0));
    return values[at];
}
