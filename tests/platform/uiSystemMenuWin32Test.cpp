// Windows gives every window a system menu (Alt+Space, the icon's menu): the form layer's items
// come first in it, a line after them, and run when chosen there.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "platform/ui/ui.h"

namespace {

std::string itemText(HMENU menu, int position)
{
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

}  // namespace

TEST(SystemMenu, ItemsComeFirstAndRunWhenChosen)
{
    ui::Form form;
    form.setCaption("system menu test");
    std::vector<std::string> ran;
    form.addSystemMenuItem({"Outputs...", "Ctrl+O", [&] { ran.push_back("outputs"); }});
    form.addSystemMenuItem({"About", "", [&] { ran.push_back("about"); }});
    const HWND window = FindWindowA(nullptr, "system menu test");
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemText(menu, 0), "Outputs...\tCtrl+O");
    EXPECT_EQ(itemText(menu, 1), "About");
    EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_GT(GetMenuItemCount(menu), 4) << "the system's own items stay";

    for (int position : {1, 0}) {
        const UINT command = GetMenuItemID(menu, position);
        SendMessageA(window, WM_SYSCOMMAND, command, 0);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"about", "outputs"}));
}
