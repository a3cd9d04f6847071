// The form layer's own promises that the window relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/ui.h"

namespace {

class Box : public ui::Form {
public:
    ui::CheckBox check{*this, {8, 8, 80, 17}, "check", false};
};

}  // namespace

TEST(CheckBox, ClickRaisedForUserAndCodeOnlyOnRealChange)
{
    Box form;
    int clicks = 0;
    form.check.onClick([&] { ++clicks; });
    form.check.setChecked(false);  // no change
    EXPECT_EQ(clicks, 0);
    form.check.setChecked(true);
    form.check.setChecked(true);
    EXPECT_EQ(clicks, 1);
    form.check.click();  // as the user
    EXPECT_FALSE(form.check.checked());
    EXPECT_EQ(clicks, 2);
}

TEST(Memo, KeepsTheNewestLinesOnceTheCapIsReached)
{
    ui::Form form;
    ui::Memo memo(form, {8, 8, 200, 100});
    // Blocks as the log brings them: several lines joined by CR LF, the last one with no end.
    int next = 1;
    auto block = [&](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i, ++next)
            text += (i > 0 ? "\r\n" : "") + std::to_string(next);
        memo.append(text);
    };
    for (int i = 0; i < 99; ++i)
        block(101);  // 9,999 lines
    EXPECT_EQ(memo.lines().size(), 9999u);
    EXPECT_EQ(memo.lines().front(), "1");

    block(3);  // crosses the cap: the two oldest lines leave
    auto lines = memo.lines();
    ASSERT_EQ(lines.size(), std::size_t(ui::Memo::MaxLines));
    EXPECT_EQ(lines.front(), "3");
    EXPECT_EQ(lines.back(), "10002");

    block(ui::Memo::MaxLines + 5);  // one block longer than the cap keeps its own newest lines
    lines = memo.lines();
    ASSERT_EQ(lines.size(), std::size_t(ui::Memo::MaxLines));
    EXPECT_EQ(lines.front(), std::to_string(next - ui::Memo::MaxLines));
    EXPECT_EQ(lines.back(), std::to_string(next - 1));
}

TEST(Send, RunsOnTheGuiThreadAndReturnsAfterIt)
{
    auto& app = ui::Application::instance();
    const auto gui = std::this_thread::get_id();
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_TRUE(app.send([&] { ranOn = std::this_thread::get_id(); }, [] { return false; }));
        returned = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < end)
        app.processEvents();
    worker.join();
    EXPECT_EQ(ranOn, gui);
}

TEST(Send, GuiThreadWaitingForTheWorkerRunsItsHandOverInstead)
{
    // A GUI thread that stops a worker must not deadlock with a worker that is handing over.
    auto& app = ui::Application::instance();
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<int> handled{0};
    std::thread worker([&] {
        while (!stop)
            app.send([&] { ++handled; }, [&] { return stop.load(); });
        done = true;
    });
    while (handled == 0)
        app.processEvents();
    stop = true;
    while (!done)
        app.runPendingSends();
    worker.join();
    SUCCEED();
}

TEST(Send, CancelledHandOverIsNotRun)
{
    auto& app = ui::Application::instance();
    bool ran = false;
    std::thread worker([&] { EXPECT_FALSE(app.send([&] { ran = true; }, [] { return true; })); });
    worker.join();  // the GUI thread dispatched nothing meanwhile
    app.processEvents();
    EXPECT_FALSE(ran);
}

TEST(MessageBoxes, ErrorBoxCarriesTheApplicationTitleAndIcon)
{
    std::vector<ui::MessageBoxInfo> shown;
    ui::setMessageBoxObserver([&](const ui::MessageBoxInfo& info) {
        shown.push_back(info);
        ui::closeOpenMessageBox();
    });
    ui::showError("Could not bind socket. Address and port are already in use.");
    ui::showMessage("plain");
    ui::setMessageBoxObserver(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Receive Data From LumetoNet");
    EXPECT_TRUE(shown[0].error);
    EXPECT_EQ(shown[0].text, "Could not bind socket. Address and port are already in use.");
    EXPECT_FALSE(shown[1].error);
}

TEST(Timers, KeepFiringWhileAMessageBoxIsOpen)
{
    ui::Timer timer(20, true);
    int ticks = 0;
    timer.onTimer([&] { ++ticks; });
    ui::Timer closer(10);
    closer.onTimer([&] {
        if (ticks >= 3)
            ui::closeOpenMessageBox();
    });
    ui::showMessage("wait");  // returns only once the ticks have run under the box
    EXPECT_GE(ticks, 3);
}

TEST(Timers, TicksDueWhileTheGuiThreadIsBusyAreNotQueuedUp)
{
    for (const bool precise : {true, false}) {
        ui::Timer timer(20, precise);
        int ticks = 0;
        timer.onTimer([&] { ++ticks; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 15 intervals fall due
        ui::Application::instance().processEvents();
        EXPECT_GE(ticks, 1) << "precise " << precise;
        EXPECT_LE(ticks, 2) << "precise " << precise;
    }
}
