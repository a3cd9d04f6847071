#include "log/logThreadUnit.h"

#include <chrono>
#include <cstdio>

namespace {
constexpr auto PassPause = std::chrono::milliseconds(250);
}

std::string FormatLogLine(const sys::LocalDateTime& t, const std::string& message)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return std::string(stamp) + ": " + message;
}

std::string TrimLogText(const std::string& text)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

TLogThread::TLogThread(TLogThreadCallback& callback) : FCallback(callback), thread_([this] { Execute(); }) {}

TLogThread::~TLogThread()
{
    terminated_ = true;
    thread_.join();
}

void TLogThread::AddLine(const std::string& message)
{
    std::lock_guard lock(FLock);
    if (message.empty())
        return;
    // The clock is read under the lock, so the queue stays in timestamp order.
    FLines.push_back(FormatLogLine(sys::localNow(), message));
}

void TLogThread::Execute()
{
    while (!terminated_) {
        std::this_thread::sleep_for(PassPause);
        std::string block;
        {
            std::lock_guard lock(FLock);
            for (const std::string& line : FLines) {
                block += line;
                block += "\r\n";
            }
            FLines.clear();
        }
        if (block.empty())
            continue;
        FCallback.WriteLog(TrimLogText(block));
    }
}
