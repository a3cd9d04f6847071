// Win32 backend of the form layer: dialog boxes, menus, shortcuts, the keyboard focus and keys
// for tests. The dialog manager's keys (Tab, Enter, Escape, mnemonics) come from IsDialogMessage
// on every form, dialog or not.
#include "platform/ui/uiWin32.h"
#include "platform/ui/keyChord.h"

#include <commctrl.h>

#include <utility>

namespace ui {

namespace {

// Commands of the context menu's shortcuts: WM_COMMAND from an accelerator, the item's index
// added. Clear of the controls' ids, which count up from 100.
constexpr WORD ShortcutCommand = 0x8000;
// Commands of the system menu's items: the item's index times 16 added, as the system keeps the
// low four bits of WM_SYSCOMMAND for itself; below the system's own (0xF000 and up).
constexpr UINT SystemMenuCommand = 0x1000;

void run(const std::vector<MenuItem>& items, std::size_t index)
{
    if (index >= items.size())
        return;
    if (auto handler = items[index].handler)  // a handler may replace the items
        handler();
}

// ---- Menus ---------------------------------------------------------------------------------

std::function<void(const std::vector<std::string>&)>& menuObserver()
{
    static std::function<void(const std::vector<std::string>&)> observer;
    return observer;
}

// The menu being shown, GUI thread; a choice made for a test waits here until it has closed.
struct OpenMenu {
    std::vector<std::string> captions;
    int choice = -1;
};
OpenMenu* openMenu = nullptr;

std::string menuText(const MenuItem& item)
{
    return item.shortcut.empty() ? item.caption : item.caption + "\t" + item.shortcut;
}

// Shows the items at a point of the screen; the chosen item runs once the menu has closed.
void runMenu(HWND owner, std::vector<MenuItem> items, POINT at)
{
    HMENU menu = CreatePopupMenu();
    OpenMenu open;
    for (std::size_t i = 0; i < items.size(); ++i) {
        AppendMenuA(menu, MF_STRING, i + 1, menuText(items[i]).c_str());
        open.captions.push_back(items[i].caption);
    }
    OpenMenu* outer = std::exchange(openMenu, &open);
    if (menuObserver())
        PostMessageA(handOverWindow(), MenuOpenedMessage, 0, 0);  // runs in the menu's loop
    const auto chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
    openMenu = outer;
    DestroyMenu(menu);
    const int index = chosen > 0 ? chosen - 1 : open.choice;
    if (index >= 0)
        run(items, static_cast<std::size_t>(index));
}

// ---- Keys ----------------------------------------------------------------------------------

UINT virtualKey(const KeyChord& chord)
{
    const std::string& k = chord.key;
    if (k == "Enter")
        return VK_RETURN;
    if (k == "Escape")
        return VK_ESCAPE;
    if (k == "Space")
        return VK_SPACE;
    if (k == "Tab")
        return VK_TAB;
    if (k == "Up")
        return VK_UP;
    if (k == "Down")
        return VK_DOWN;
    if (k.size() > 1)
        return VK_F1 + static_cast<UINT>(std::stoi(k.substr(1)) - 1);
    return static_cast<UINT>(k[0]);  // letters and digits are their own virtual keys
}

HACCEL makeShortcuts(const std::vector<MenuItem>& items)
{
    std::vector<ACCEL> table;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<KeyChord> chord = ParseKeyChord(items[i].shortcut);
        if (!chord)
            continue;
        ACCEL accel{};
        accel.fVirt = static_cast<BYTE>(FVIRTKEY | (chord->ctrl ? FCONTROL : 0) | (chord->alt ? FALT : 0) |
                                        (chord->shift ? FSHIFT : 0));
        accel.key = static_cast<WORD>(virtualKey(*chord));
        accel.cmd = static_cast<WORD>(ShortcutCommand + i);
        table.push_back(accel);
    }
    return table.empty() ? nullptr : CreateAcceleratorTableA(table.data(), static_cast<int>(table.size()));
}

Control::Impl* formOf(HWND h)
{
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return lstrcmpA(name, FormClass) == 0 ? implOf(h) : nullptr;
}

bool isClass(HWND h, const char* windowClass)
{
    char name[64] = {};
    GetClassNameA(h, name, sizeof name);
    return lstrcmpiA(name, windowClass) == 0;
}

// Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page of the tab control that holds the
// focus, else of the form's first one, as the user's click on its tab would choose it.
bool switchPage(HWND form, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0)
        return false;
    HWND tabs = msg.hwnd;
    while (tabs && tabs != form && !isClass(tabs, WC_TABCONTROLA))
        tabs = GetParent(tabs);
    if (!tabs || tabs == form)
        tabs = FindWindowExA(form, nullptr, WC_TABCONTROLA, nullptr);
    if (!tabs)
        return false;
    const auto count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    if (count < 2)
        return true;
    const auto current = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
    SendMessageA(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>((current + step) % count), 0);  // tells TCN_SELCHANGE
    return true;
}

// The descendant of `parent` with the control id `id`.
HWND findControl(HWND parent, int id)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (HWND inner = findControl(child, id))
            return inner;
    }
    return nullptr;
}

}  // namespace

void dispatch(MSG& msg)
{
    const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (Control::Impl* form = root ? formOf(root) : nullptr) {
        if (form->shortcuts && TranslateAcceleratorA(root, form->shortcuts, &msg))
            return;
        if (switchPage(root, msg) || IsDialogMessageA(root, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void notifyMenuObserver()
{
    if (openMenu) {
        if (auto observer = menuObserver())
            observer(openMenu->captions);
    }
}

void releaseFormMenus(Control::Impl& form)
{
    if (form.shortcuts)
        DestroyAcceleratorTable(form.shortcuts);
    form.shortcuts = nullptr;
}

bool formMessage(Control::Impl& form, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result)
{
    result = 0;
    switch (msg) {
    case WM_COMMAND: {
        if (lp != 0)
            return false;  // a control's
        const WORD id = LOWORD(wp);
        if (HIWORD(wp) == 1 && id >= ShortcutCommand) {  // an accelerator
            const std::vector<MenuItem> items = form.contextMenu;
            run(items, id - ShortcutCommand);
            return true;
        }
        if (!form.dialog || HIWORD(wp) != BN_CLICKED)
            return false;
        if (id == IDCANCEL)  // Escape
            clickButton(form.cancelButton);
        else if (id != IDOK)  // Enter on a button the dialog manager did not find (inside a page)
            clickButton(findControl(form.hwnd, id));
        return true;
    }
    case DM_GETDEFID: {
        if (!form.dialog)
            return false;
        // Enter clicks the push button that has the focus, else the default button.
        HWND focus = GetFocus();
        const bool onButton = focus && IsChild(form.hwnd, focus) &&
                              (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
        const HWND button = onButton ? focus : form.defaultButton;
        if (button && IsWindow(button))
            result = MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
        return true;
    }
    case WM_NEXTDLGCTL: {
        // The dialog manager's way to move the focus, here for a label's mnemonic: to the control
        // given (lParam set), or to the next or previous one in the tab order.
        HWND focus = GetFocus();
        if (!focus || !IsChild(form.hwnd, focus))
            focus = nullptr;
        HWND next = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(form.hwnd, focus, wp != 0);
        if (next) {
            if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageA(next, EM_SETSEL, 0, -1);  // an edit box's text comes selected
            SetFocus(next);
        }
        return true;
    }
    case WM_CONTEXTMENU: {
        if (form.contextMenu.empty())
            return false;
        POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        if (lp == -1) {  // from the keyboard: at the control with the focus
            HWND focus = GetFocus();
            RECT r;
            GetWindowRect(focus && IsChild(form.hwnd, focus) ? focus : form.hwnd, &r);
            at = {r.left + 4, r.top + 4};
        }
        runMenu(form.hwnd, form.contextMenu, at);
        return true;
    }
    case WM_SYSCOMMAND: {
        const UINT command = static_cast<UINT>(wp & 0xFFF0);
        if (command < SystemMenuCommand || command >= SystemMenuCommand + 16 * form.systemMenu.size())
            return false;
        const std::vector<MenuItem> items = form.systemMenu;
        run(items, (command - SystemMenuCommand) / 16);
        return true;
    }
    case WM_ACTIVATE: {
        if (!form.dialog)
            return false;
        // As a dialog box: the focus comes back to where it was when the dialog was left.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(form.hwnd, focus))
                form.lastFocus = focus;
        } else if (!HIWORD(wp)) {  // not minimized
            HWND focus = form.lastFocus && IsWindow(form.lastFocus) && IsChild(form.hwnd, form.lastFocus)
                             ? form.lastFocus
                             : GetNextDlgTabItem(form.hwnd, nullptr, FALSE);
            if (focus)
                SetFocus(focus);
        }
        return true;
    }
    case WM_CLOSE:
        if (!form.dialog)
            return false;
        if (form.cancelButton)
            clickButton(form.cancelButton);
        else
            ShowWindow(form.hwnd, SW_HIDE);
        return true;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:  // the main form ends the program
        if (!form.dialog)
            return false;
        result = msg == WM_QUERYENDSESSION;
        return true;
    default:
        return false;
    }
}

// ---- Focus and the right-click -------------------------------------------------------------

void Control::setFocus() { SetFocus(impl_->hwnd); }
bool Control::focused() const { return GetFocus() == impl_->hwnd; }

// A control that shows no menu of its own hands the request to its parent (DefWindowProc).
void rightClick(Control& control)
{
    const HWND hwnd = control.impl().hwnd;
    RECT r;
    GetWindowRect(hwnd, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}

// ---- Form menus ----------------------------------------------------------------------------

void Form::setContextMenu(const std::vector<MenuItem>& items)
{
    releaseFormMenus(*impl_);
    impl_->contextMenu = items;
    impl_->shortcuts = makeShortcuts(items);
}

void Form::addSystemMenuItem(const MenuItem& item)
{
    HMENU menu = GetSystemMenu(impl_->hwnd, FALSE);
    if (!menu)
        return;
    const auto index = static_cast<UINT>(impl_->systemMenu.size());
    if (index == 0)  // our items first, a line between them and the system's
        InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, SystemMenuCommand + 16 * index, menuText(item).c_str());
    impl_->systemMenu.push_back(item);
}

void setMenuObserver(std::function<void(const std::vector<std::string>&)> observer)
{
    menuObserver() = std::move(observer);
}

void chooseMenuItem(int index)
{
    if (openMenu) {
        openMenu->choice = index;
        EndMenu();
    }
}

// ---- Dialog --------------------------------------------------------------------------------

namespace {

constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;

std::unique_ptr<Control::Impl> makeDialog(Form& owner)
{
    auto impl = std::make_unique<Control::Impl>(Kind::Form);
    impl->dialog = true;
    impl->hwnd = CreateWindowExA(DialogExStyle, FormClass, "", DialogStyle, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                                 owner.impl().hwnd, nullptr, moduleInstance(), impl.get());
    if (!impl->hwnd)
        throw std::runtime_error("cannot create a dialog box");
    return impl;
}

}  // namespace

Form::Form(std::unique_ptr<Impl> impl) : Container(std::move(impl)) {}

Dialog::Dialog(Form& owner) : Form(makeDialog(owner)) {}

void Dialog::setClientSize(int width, int height)
{
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DialogStyle, FALSE, DialogExStyle);
    SetWindowPos(impl_->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::show()
{
    const HWND h = impl_->hwnd;
    if (!impl_->placed) {  // centred on the owner, inside the screen's work area
        impl_->placed = true;
        RECT owner;
        RECT own;
        GetWindowRect(GetWindow(h, GW_OWNER), &owner);
        GetWindowRect(h, &own);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        const LONG width = own.right - own.left;
        const LONG height = own.bottom - own.top;
        LONG left = (owner.left + owner.right - width) / 2;
        LONG top = (owner.top + owner.bottom - height) / 2;
        left = std::max(work.left, std::min(left, work.right - width));
        top = std::max(work.top, std::min(top, work.bottom - height));
        SetWindowPos(h, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(h, SW_SHOW);
    SetForegroundWindow(h);
    SetActiveWindow(h);
}

void Dialog::close()
{
    const HWND h = impl_->hwnd;
    const bool active = GetActiveWindow() == h;
    ShowWindow(h, SW_HIDE);
    if (active)
        SetActiveWindow(GetWindow(h, GW_OWNER));
}

bool Dialog::shown() const { return IsWindowVisible(impl_->hwnd) != FALSE; }

void Dialog::setDefaultButton(Button& button)
{
    impl_->defaultButton = button.impl().hwnd;
    SendMessageA(impl_->defaultButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void Dialog::setCancelButton(Button& button) { impl_->cancelButton = button.impl().hwnd; }

// ---- Keys for tests ------------------------------------------------------------------------

// Posted as the keyboard's messages would come, with the modifiers held in the thread's key
// state, and run through the form layer's loop.
void pressKey(Form& form, const std::string& key)
{
    const std::optional<KeyChord> chord = ParseKeyChord(key);
    if (!chord)
        return;
    const HWND window = form.impl().hwnd;
    if (GetActiveWindow() != window)
        SetActiveWindow(window);
    HWND focus = GetFocus();
    const HWND target = focus && (focus == window || IsChild(window, focus)) ? focus : window;

    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(held));
    const auto hold = [&](std::initializer_list<int> keys, bool on) {
        for (int k : keys)
            held[k] = on ? 0x80 : 0;
    };
    hold({VK_CONTROL, VK_LCONTROL}, chord->ctrl);
    hold({VK_MENU, VK_LMENU}, chord->alt);
    hold({VK_SHIFT, VK_LSHIFT}, chord->shift);
    SetKeyboardState(held);

    const UINT vk = virtualKey(*chord);
    const auto scan = static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    const LPARAM down = 1 | scan << 16 | (chord->alt ? LPARAM(1) << 29 : 0);
    const LPARAM up = down | LPARAM(1) << 30 | LPARAM(1) << 31;
    const bool system = chord->alt;  // Alt makes them the system's keys
    PostMessageA(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PostMessageA(target, system ? WM_SYSKEYUP : WM_KEYUP, vk, up);
    Application::instance().processEvents();
    SetKeyboardState(saved);
}

}  // namespace ui
