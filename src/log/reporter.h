// One way to report: every unit says its lines through a Reporter, which takes each line to
// standard error, to the window's log, or to both. The program has one (the composition root's);
// tests hand in one that records what was said.
#pragma once

#include <string>

enum class ReportTo {
    StandardError,  // for whoever started the program, also without a screen
    Log,            // the window's log, which takes lines only while "Wiev Log" is checked
    Both,
};

class Reporter {
public:
    // Any thread; never waits for the window or a device.
    virtual void say(const std::string& line, ReportTo to) = 0;

protected:
    ~Reporter() = default;
};
