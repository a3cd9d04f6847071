// The program's log and its one reporter. The log thread (TLogThread) takes timestamped lines
// and hands them to the window in blocks; AddToLog queues a line only while the application is
// not terminating, "Wiev Log" is checked and the log thread runs. Every unit says its lines
// through say(): to standard error, to the log (by AddToLog's rules), or to both.
//
// Threads: StartLogThread, StopLogThread and SetLogEnabled on the GUI thread; AddToLog and say
// on any thread. No reporter may still be inside AddToLog when StopLogThread frees the thread:
// the receivers and the outputs have stopped by then.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "log/logThreadUnit.h"
#include "log/reporter.h"

class ProgramLog : public Reporter {
public:
    // `terminating` tells, on any thread, whether the application counts as terminating.
    explicit ProgramLog(std::function<bool()> terminating);
    ~ProgramLog();  // StopLogThread
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // Creates and starts the log thread, which hands its blocks to `window`.
    void StartLogThread(TLogThreadCallback& window);
    // Stops the log thread after its current pass, waits for it and frees it.
    void StopLogThread();
    // Whether "Wiev Log" is checked.
    void SetLogEnabled(bool on);

    void AddToLog(const std::string& message);
    void say(const std::string& line, ReportTo to) override;

    // Owned; null while it does not run. Read on any thread, hence atomic.
    std::atomic<TLogThread*> LogThread{nullptr};

private:
    const std::function<bool()> terminating_;
    std::atomic<bool> logEnabled_{false};
};
