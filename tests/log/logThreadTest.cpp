#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "log/logThreadUnit.h"

namespace {

// Records every block; lets a test wait for the next one.
class Recorder : public TLogThreadCallback {
public:
    void WriteLog(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(text);
        changed_.notify_all();
    }
    std::vector<std::string> waitForBlocks(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return blocks_.size() >= count; });
        return blocks_;
    }
    std::vector<std::string> blocks()
    {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> blocks_;
};

constexpr std::size_t StampLength = 23;  // "yyyy.mm.dd hh:nn:ss.zzz"

std::vector<std::string> splitCrLf(const std::string& block)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = block.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(block.substr(start, at - start));
    lines.push_back(block.substr(start));
    return lines;
}

}  // namespace

TEST(LogLineFormat, StampThenColonSpaceThenMessage)
{
    EXPECT_EQ(FormatLogLine({2024, 3, 5, 14, 7, 9, 42}, "Recieved data"), "2024.03.05 14:07:09.042: Recieved data");
    EXPECT_EQ(FormatLogLine({2025, 12, 31, 0, 0, 0, 0}, "x"), "2025.12.31 00:00:00.000: x");
}

TEST(LogLineFormat, TrimRemovesControlsAndSpacesAtBothEndsOnly)
{
    EXPECT_EQ(TrimLogText(" \t a  b \r\n"), "a  b");
    EXPECT_EQ(TrimLogText("\r\n\x01"), "");
    EXPECT_EQ(TrimLogText("abc"), "abc");
}

TEST(LogThread, ThreeLinesArriveInOneBlockInOrderWithoutTrailingBreak)
{
    Recorder recorder;
    TLogThread log(recorder);
    log.AddLine("one");
    log.AddLine("");  // ignored
    log.AddLine("two  ");
    log.AddLine("three  ");
    const auto blocks = recorder.waitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    const auto lines = splitCrLf(blocks[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(StampLength), ": one");
    EXPECT_EQ(lines[1].substr(StampLength), ": two  ");  // inner lines keep their spaces
    EXPECT_EQ(lines[2].substr(StampLength), ": three");  // the block's end is trimmed
}

TEST(LogThread, QuietPeriodCallsNobody)
{
    Recorder recorder;
    {
        TLogThread log(recorder);
        log.AddLine("");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    EXPECT_TRUE(recorder.blocks().empty());
}

TEST(LogThread, TwoThreadsInTheSameMillisecondBothArrive)
{
    Recorder recorder;
    TLogThread log(recorder);
    std::thread a([&] { log.AddLine("from a"); });
    std::thread b([&] { log.AddLine("from b"); });
    a.join();
    b.join();
    const auto lines = splitCrLf(recorder.waitForBlocks(1).at(0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0], lines[1]);
    for (const auto& line : lines)
        EXPECT_TRUE(line.ends_with(": from a") || line.ends_with(": from b")) << line;
}

TEST(LogThread, DestructionWhileSleepingMakesOneLastPass)
{
    Recorder recorder;
    {
        TLogThread log(recorder);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log.AddLine("last");
    }  // destroyed in the middle of the pause
    ASSERT_EQ(recorder.blocks().size(), 1u);
    EXPECT_TRUE(recorder.blocks()[0].ends_with(": last"));
}
