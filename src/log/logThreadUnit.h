// The log queue: reporters on any thread queue timestamped lines; a thread of its own hands
// them to the window in one block every 250 ms, so a reporter never waits for the window.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/localTime.h"

class TLogThreadCallback {
public:
    // Receives one block: the lines of one pass joined by CR LF, trimmed. Called on the log
    // thread; the receiver must not wait for a thread that may be waiting for the log thread.
    virtual void WriteLog(const std::string& text) = 0;

protected:
    ~TLogThreadCallback() = default;
};

class TLogThread {
public:
    explicit TLogThread(TLogThreadCallback& callback);  // starts the thread
    ~TLogThread();  // stops the thread after its current pass and waits for it
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;

    // Queues one timestamped line; an empty message is ignored. Any thread.
    void AddLine(const std::string& message);

private:
    void Execute();

    TLogThreadCallback& FCallback;    // not owned; outlives the thread
    std::vector<std::string> FLines;  // guarded by FLock
    std::mutex FLock;
    std::atomic<bool> terminated_{false};
    std::thread thread_;              // declared last: starts once the fields above exist
};

// "yyyy.mm.dd hh:nn:ss.zzz: message"
std::string FormatLogLine(const sys::LocalDateTime& when, const std::string& message);

// Removes every character with a code of 32 or less from both ends.
std::string TrimLogText(const std::string& text);
