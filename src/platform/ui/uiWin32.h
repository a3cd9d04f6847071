// What the files of the Win32 backend share: a control's window and state, and the helpers that
// make and find one. GUI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/testHooks.h"
#include "platform/ui/ui.h"

namespace ui {

enum class Kind { Form, GroupBox, Label, Edit, CheckBox, Button, Shape, Memo, ComboBox, ListView, TabControl, TabPage };

// Messages to the application's message-only window.
constexpr UINT WakeMessage = WM_APP + 1;          // hand-overs are queued
constexpr UINT PreciseTickMessage = WM_APP + 2;   // wParam: the id of a precise timer
constexpr UINT BoxOpenedMessage = WM_APP + 3;     // wParam: the serial of a message box
constexpr UINT TerminateMessage = WM_APP + 4;     // Ctrl+C or Ctrl+Break on a console
constexpr UINT MenuOpenedMessage = WM_APP + 5;    // a menu is open (for its observer)

// The window class of forms and dialogs (uiWin32.cpp).
extern const char* const FormClass;
// The window class of the tab controls' pages (uiWin32Lists.cpp).
extern const char* const PageClass;
LRESULT CALLBACK pageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

struct Control::Impl {
    explicit Impl(Kind kind) : kind(kind) {}
    Kind kind;
    HWND hwnd = nullptr;
    Color fontColor = GetSysColor(COLOR_WINDOWTEXT);
    Color brush = 0xFFFFFF;          // shapes
    std::function<void()> onClick;   // check boxes and buttons
    std::function<void()> onShow;    // forms
    std::function<void()> onChange;  // combo boxes, list views, tab controls
    // List views and tab controls: what a notification from their window does.
    std::function<void(const NMHDR&)> notified;
    bool quiet = false;              // list views: their rows are being set, no handler runs
    int selection = -1;              // list views: the selection their handler last saw
    // List views: their own colours (back, text's back, text), which enabling gives back.
    COLORREF listColours[3] = {};
    bool closing = false;            // forms: closed, by the user or by terminate()
    WNDPROC baseProc = nullptr;      // group boxes: the system's procedure for the class
    HWND label = nullptr;            // a field's buddy label, kept right before it in the tab order
    int designWidth = 0;             // labels: the width they were made with
    bool wrap = false;               // labels: the caption breaks into lines within it

    // Forms as dialog boxes and with menus (uiWin32Dialog.cpp).
    bool dialog = false;
    bool placed = false;             // dialogs: shown before, so where the user left them
    HWND lastFocus = nullptr;        // dialogs: the control that had the focus when it was left
    HWND defaultButton = nullptr;
    HWND cancelButton = nullptr;
    std::vector<MenuItem> contextMenu;
    std::vector<MenuItem> systemMenu;
    HACCEL shortcuts = nullptr;      // of the context menu's items
};

inline Control::Impl* implOf(HWND h) { return reinterpret_cast<Control::Impl*>(GetWindowLongPtrA(h, GWLP_USERDATA)); }
inline LONG_PTR style(HWND h) { return GetWindowLongPtrA(h, GWL_STYLE); }
inline HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }
std::string windowText(HWND h);
Bounds boundsOf(HWND h);  // position in the parent's client area
HFONT controlFont();
HWND handOverWindow();
int takeControlId();

// A child window of `parent` for a control, with the control font and the control's state
// reachable from the window.
std::unique_ptr<Control::Impl> make(Kind kind, Container& parent, const Bounds& b, const char* windowClass,
                                    const std::string& text, DWORD styles, DWORD exStyles = 0);
// Notifications and colour requests of controls, which reach the form, a group box or a page.
bool controlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
// A button's click, as the user's: nothing while it is hidden or disabled.
void clickButton(HWND button);
// A list view in its own colours, or greyed while disabled (uiWin32Lists.cpp).
void showListViewEnabled(Control::Impl& list, bool on);

// uiWin32Dialog.cpp: what forms do as dialog boxes, with menus and shortcuts. formMessage runs
// first in a form's procedure (true: handled, with `result`); dispatch runs every message of the
// form layer's loops (shortcuts, the dialog keys, Ctrl+Tab); notifyMenuObserver answers
// MenuOpenedMessage.
bool formMessage(Control::Impl& form, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
void dispatch(MSG& msg);
void notifyMenuObserver();
void releaseFormMenus(Control::Impl& form);

}  // namespace ui
