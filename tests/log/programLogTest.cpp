// The program's reporter: where each line goes, and AddToLog's rules for the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        text_ += text + "\r\n";  // as the memo shows each block: on lines of its own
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
        EXPECT_EQ(printed == line + "\n", c.onStandardError) << printed;
        if (TLogThread* thread = log.LogThread.load()) {
            // Queued after the line, whatever the rules: once it is shown, so is the line if queued.
            thread->AddLine("marker");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (window.text().find(": marker") == std::string::npos && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(window.text().find(": " + line + "\r\n") != std::string::npos, c.inTheLog) << window.text();
    }
}

}  // namespace
