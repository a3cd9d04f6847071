// On Windows the Outputs dialog also opens from the window's system menu (Alt+Space), whose
// first item it is.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "app/windowFixture.h"

namespace {

HWND mainWindowOfThisThread()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) {
            char text[16] = {};
            GetWindowTextA(window, text, sizeof text);
            if (std::string(text) == "V")
                *reinterpret_cast<HWND*>(result) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

using OutputsFromTheSystemMenu = WindowTest;

TEST_F(OutputsFromTheSystemMenu, ItsFirstItemOpensTheDialog)
{
    const HWND window = mainWindowOfThisThread();
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    char text[64] = {};
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "Outputs...\tCtrl+O");
    SendMessageA(window, WM_SYSCOMMAND, GetMenuItemID(menu, 0), 0);
    ASSERT_TRUE(form->dlgOutputs);
    EXPECT_TRUE(form->dlgOutputs->shown());
    form->dlgOutputs->close();
}

}  // namespace
