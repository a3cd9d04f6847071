// The benchmarks' figures, each beside its goal, printed as one table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The `p`th percentile (0..100) of `values`, the nearest rank below; NaN when there are none.
double Percentile(std::vector<double> values, double p);

struct BenchFigure {
    std::string benchmark;             // e.g. "latency TCP"
    std::string figure;                // e.g. "99th percentile"
    double value = 0;
    std::string unit;                  // e.g. "ms"
    std::optional<double> goalAtMost;  // none: shown for information
    std::optional<double> goalAtLeast = std::nullopt;  // with goalAtMost: a range, such as 42 to 44
};

class ResultTable {
public:
    void add(BenchFigure figure);
    // A benchmark that could not run here, with the reason, in the table where its rows would be.
    void skipped(const std::string& benchmark, const std::string& why);
    void note(const std::string& text);  // printed under the table
    void print(std::ostream& out) const;
    bool allGoalsMet() const;

private:
    struct Row {
        BenchFigure figure;
        std::string skipped;  // not empty: a skipped benchmark, and why
    };
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};
