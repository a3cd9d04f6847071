// The benchmarks' figures, each beside its goal, printed as one table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct BenchFigure {
    std::string benchmark;            // e.g. "latency TCP"
    std::string figure;               // e.g. "99th percentile"
    double value = 0;
    std::string unit;                 // e.g. "ms"
    std::optional<double> goalAtMost; // none: shown for information
};

class ResultTable {
public:
    void add(BenchFigure figure);
    void note(const std::string& text);  // printed under the table
    void print(std::ostream& out) const;
    bool allGoalsMet() const;

private:
    std::vector<BenchFigure> figures_;
    std::vector<std::string> notes_;
};
