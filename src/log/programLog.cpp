/*
 * Sends each line to standard error, to the log thread's queue, or to both. Starting and stopping
 * swap the one pointer that AddToLog reads, and destruction stops the thread too.
 */
#include "log/programLog.h"

#include <cstdio>
#include <utility>

ProgramLog::ProgramLog(std::function<bool()> terminating) : terminating_(std::move(terminating)) {}

ProgramLog::~ProgramLog()
{
    StopLogThread();
}

void ProgramLog::StartLogThread(TLogThreadCallback& window)
{
    // The new thread runs before the former one, if any, is stopped and freed; deleting null does
    // nothing.
    delete LogThread.exchange(new TLogThread(window));
}

void ProgramLog::StopLogThread()
{
    delete LogThread.exchange(nullptr);
}

void ProgramLog::SetLogEnabled(bool on)
{
    logEnabled_ = on;
}

void ProgramLog::AddToLog(const std::string& message)
{
    if (terminating_() || !logEnabled_)
        return;
    // Loaded once, so the test and the call use the same pointer.
    if (TLogThread* log = LogThread.load())
        log->AddLine(message);
}

void ProgramLog::say(const std::string& line, ReportTo to)
{
    // One call per line: lines said on several threads at once never mix.
    if (to != ReportTo::Log)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (to != ReportTo::StandardError)
        AddToLog(line);
}
