// The taskbar entry on Windows reads the application title, not the window's caption "V": the
// window is owned by a window of that title, which the taskbar shows in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "app/windowFixture.h"
#include "version/version.h"

namespace {

std::string textOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::vector<HWND> topLevelWindowsOfThisThread()
{
    std::vector<HWND> windows;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

using TaskbarEntry = WindowTest;

TEST_F(TaskbarEntry, TheMainWindowIsOwnedByAnEntryTitledWithTheApplicationTitle)
{
    int mainWindows = 0;
    for (HWND window : topLevelWindowsOfThisThread()) {
        if (textOf(window) != "V")
            continue;
        ++mainWindows;
        EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0) << "no entry of its own";
        const HWND owner = GetWindow(window, GW_OWNER);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(textOf(owner), ApplicationTitle);
        EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr) << "the entry is a window of its own";
        EXPECT_EQ(GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    }
    EXPECT_EQ(mainWindows, 1);
}

}  // namespace
