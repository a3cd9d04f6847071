// The program's reporter: where each line goes, and AddToLog's rules for the log.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/programLog.h"

namespace {

class Blocks : public TLogThreadCallback {
public:
    void WriteLog(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        text_ += text;
    }
    std::string text()
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

struct Case {
    const char* name;
    ReportTo to;
    bool logEnabled;   // "Wiev Log" checked
    bool terminating;  // the application's message loop has ended
    bool logThread;    // the log thread runs
    bool onStandardError;
    bool inTheLog;
};

TEST(ProgramLog, EachLineGoesWhereItIsSaidAndTheLogTakesItByAddToLogsRules)
{
    const Case cases[] = {
        {"standard error", ReportTo::StandardError, true, false, true, true, false},
        {"log", ReportTo::Log, true, false, true, false, true},
        {"both", ReportTo::Both, true, false, true, true, true},
        {"log, Wiev Log unchecked", ReportTo::Log, false, false, true, false, false},
        {"both, Wiev Log unchecked", ReportTo::Both, false, false, true, true, false},
        {"log, terminating", ReportTo::Log, true, true, true, false, false},
        {"both, without the log thread", ReportTo::Both, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> terminating{c.terminating};
        ProgramLog log([&] { return terminating.load(); });
        Blocks window;
        if (c.logThread)
            log.StartLogThread(window);
        log.SetLogEnabled(c.logEnabled);
        const std::string line = std::string("line for ") + c.name;
        testing::internal::CaptureStderr();
        std::thread([&] { log.say(line, c.to); }).join();  // any thread
        const std::string printed = testing::internal::GetCapturedStderr();
        log.StopLogThread();  // after one last pass, which hands over what was queued
        EXPECT_EQ(printed == line + "\n", c.onStandardError) << printed;
        EXPECT_EQ(window.text().ends_with(": " + line), c.inTheLog) << window.text();
    }
}

}  // namespace
