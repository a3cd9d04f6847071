// A reporter for tests: keeps every line said, with where it went, in order.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log/reporter.h"

class RecordingReporter : public Reporter {
public:
    struct Line {
        std::string text;
        ReportTo to;
    };

    void say(const std::string& line, ReportTo to) override
    {
        std::lock_guard held(lock_);
        lines_.push_back({line, to});
    }
    std::vector<Line> lines() const
    {
        std::lock_guard held(lock_);
        return lines_;
    }
    // How many lines said so far hold `part`.
    std::size_t count(const std::string& part) const
    {
        std::lock_guard held(lock_);
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& line) {
            return line.text.find(part) != std::string::npos;
        }));
    }

private:
    mutable std::mutex lock_;
    std::vector<Line> lines_;
};
