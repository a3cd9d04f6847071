// The system draws a disabled list view as it draws an enabled one, white and black; the form
// layer greys it, as Qt greys its lists: grey text on the face colour of the window's controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "platform/ui/ui.h"

namespace {

// A pixel of the list's face, below its rows, once it has painted.
COLORREF faceOf(HWND list)
{
    ui::Application::instance().processEvents();
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client;
    GetClientRect(list, &client);
    HDC dc = GetDC(list);
    const COLORREF colour = GetPixel(dc, client.right - 10, client.bottom - 10);
    ReleaseDC(list, dc);
    return colour;
}

}  // namespace

TEST(ListViewLook, ADisabledListIsGreyed)
{
    ui::Form form;
    form.setCaption("list view look test");
    form.setOuterBounds({40, 40, 320, 200});
    ui::ListView list(form, {8, 8, 280, 140}, {{"Interface", 100}, {"Address", 100}}, true);
    list.setRows({{"lo", "127.0.0.1"}});
    form.setVisible(true);
    const HWND view = FindWindowExA(FindWindowA(nullptr, "list view look test"), nullptr, WC_LISTVIEWA, nullptr);
    ASSERT_NE(view, nullptr);

    const COLORREF text = ListView_GetTextColor(view);
    EXPECT_EQ(faceOf(view), GetSysColor(COLOR_WINDOW));
    list.setEnabled(false);
    EXPECT_EQ(faceOf(view), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ListView_GetTextColor(view), GetSysColor(COLOR_GRAYTEXT));
    list.setEnabled(true);
    EXPECT_EQ(faceOf(view), GetSysColor(COLOR_WINDOW)) << "its own colours again";
    EXPECT_EQ(ListView_GetTextColor(view), text);
    form.setVisible(false);
}
