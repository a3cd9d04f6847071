// Win32 backend of the form layer: the system's own controls, no toolkit. Text is single-byte
// ANSI throughout (the *A functions).
#include "platform/ui/uiWin32.h"
#include "platform/ui/handOver.h"
#include "platform/ui/pngWriter.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

namespace ui {

namespace {

// Control ids start clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter and Esc.
constexpr int FirstControlId = 100;

const char* const ShapeClass = "LumetoBridgeShape";
const char* const HandOverClass = "LumetoBridgeHandOver";
const char* const ApplicationClass = "LumetoBridgeApplication";
constexpr WORD IconId = 1;  // the program's icon resource, if the executable carries one

std::function<void(const MessageBoxInfo&)>& messageBoxObserver()
{
    static std::function<void(const MessageBoxInfo&)> observer;
    return observer;
}

// Set by Application::terminate (GUI thread): from then on no message box opens, so that a
// termination asked for during a handler that shows boxes is not held up by them.
bool terminateRequested = false;

}  // namespace

const char* const FormClass = "LumetoBridgeForm";

std::string windowText(HWND h)
{
    std::string s(static_cast<std::size_t>(GetWindowTextLengthA(h)), '\0');
    if (!s.empty())
        s.resize(static_cast<std::size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()) + 1)));
    return s;
}

// ---- Timer ---------------------------------------------------------------------------------

struct Timer::Impl {
    UINT_PTR id = 0;
    int interval = 0;
    bool precise = false;
    bool enabled = false;  // GUI thread
    std::function<void()> handler;
    HWND target = nullptr;  // the message-only window that runs the ticks
    // Precise timers: a timer-queue timer whose callback (on a pool thread) posts a tick unless
    // one is posted already, so ticks never queue up. Cleared by the GUI thread as it takes it.
    HANDLE queueTimer = nullptr;
    std::atomic<bool> tickPending{false};

    static void CALLBACK preciseTick(void* param, BOOLEAN)
    {
        auto* self = static_cast<Impl*>(param);
        if (!self->tickPending.exchange(true) && !PostMessageA(self->target, PreciseTickMessage, self->id, 0))
            self->tickPending = false;
    }
    void start()
    {
        if (precise) {
            const DWORD period = static_cast<DWORD>(interval);
            if (!CreateTimerQueueTimer(&queueTimer, nullptr, preciseTick, this, period, period,
                                       WT_EXECUTEINTIMERTHREAD))
                queueTimer = nullptr;
        } else {
            SetTimer(target, id, static_cast<UINT>(interval), nullptr);
        }
        enabled = true;
    }
    void stop()
    {
        if (queueTimer) {
            DeleteTimerQueueTimer(nullptr, queueTimer, INVALID_HANDLE_VALUE);  // waits for a callback
            queueTimer = nullptr;
        }
        if (!precise && enabled)
            KillTimer(target, id);
        enabled = false;
    }
};

// ---- Application ---------------------------------------------------------------------------

struct Application::Impl {
    std::string title;                       // GUI thread
    std::atomic<bool> terminating{false};
    Control::Impl* mainForm = nullptr;       // GUI thread; set by run()
    HWND handOverWindow = nullptr;           // message-only: hand-overs, ticks, box notices
    // The taskbar's entry, titled with the application title: a window of no size that owns
    // every form, so that the forms, captioned as they like, have no entry of their own.
    HWND applicationWindow = nullptr;
    HFONT font = nullptr;                    // every control's font
    std::map<UINT_PTR, Timer::Impl*> timers; // GUI thread; ticks find their timer by id
    UINT_PTR nextTimerId = 1;
    int nextControlId = FirstControlId;

    // A private message to the message-only window is the GUI thread's wake-up; one at a time,
    // so that a GUI thread held up elsewhere does not find its queue full of them.
    std::atomic<bool> wakePending{false};
    void wake()
    {
        if (!wakePending.exchange(true) && !PostMessageA(handOverWindow, WakeMessage, 0, 0))
            wakePending = false;
    }
    HandOver handOver{[this] { wake(); }};

    // Hides a form and ends the message loop that runs it.
    void closeForm(Control::Impl& form)
    {
        form.closing = true;
        ShowWindow(form.hwnd, SW_HIDE);
        PostMessageA(handOverWindow, WM_NULL, 0, 0);  // GetMessage returns, run() sees it
    }
};

static Application* theApplication = nullptr;

namespace {

Application::Impl* theApplicationImpl = nullptr;  // while the application object exists

Application::Impl& app()
{
    if (!theApplicationImpl)
        throw std::logic_error("no application object");
    return *theApplicationImpl;
}

// ---- Message boxes -------------------------------------------------------------------------

// A message box being shown, innermost last; GUI thread.
struct OpenBox {
    unsigned serial = 0;
    MessageBoxInfo info;
    HWND hwnd = nullptr;  // known once the system has created it
};
std::vector<OpenBox*> openBoxes;
unsigned nextBoxSerial = 1;

// Finds the window of each box as the system creates it.
LRESULT CALLBACK boxCreationHook(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lp);
        if (!(create->lpcs->style & WS_CHILD)) {
            for (auto it = openBoxes.rbegin(); it != openBoxes.rend(); ++it) {
                if (!(*it)->hwnd) {
                    (*it)->hwnd = reinterpret_cast<HWND>(wp);
                    break;
                }
            }
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

void execMessageBox(bool error, const std::string& text)
{
    if (terminateRequested)
        return;
    Application& application = Application::instance();
    OpenBox box{nextBoxSerial++, {application.title(), text, error}, nullptr};
    openBoxes.push_back(&box);
    HHOOK hook = SetWindowsHookExA(WH_CBT, boxCreationHook, nullptr, GetCurrentThreadId());
    if (messageBoxObserver())
        PostMessageA(app().handOverWindow, BoxOpenedMessage, box.serial, 0);  // runs in the box's loop
    // Modal to the active window, or to every window of the thread when none is active (a
    // window not shown yet). The box's own loop dispatches the timers' messages meanwhile.
    HWND owner = GetActiveWindow();
    UINT flags = MB_OK | (error ? MB_ICONERROR : 0) | (owner ? 0 : MB_TASKMODAL);
    MessageBoxA(owner, text.c_str(), box.info.title.c_str(), flags);
    if (hook)
        UnhookWindowsHookEx(hook);
    openBoxes.pop_back();
}

void notifyBoxObserver(unsigned serial)
{
    for (OpenBox* box : openBoxes) {
        if (box->serial == serial) {
            if (auto observer = messageBoxObserver())
                observer(box->info);
            return;
        }
    }
}

}  // namespace

// ---- Window procedures ---------------------------------------------------------------------

void clickButton(HWND button)
{
    Control::Impl* control = IsWindow(button) ? implOf(button) : nullptr;
    if (control && (style(button) & WS_VISIBLE) && IsWindowEnabled(button)) {
        if (auto handler = control->onClick)  // a handler may replace itself
            handler();
    }
}

bool controlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result)
{
    switch (msg) {
    case WM_COMMAND: {
        Control::Impl* control = lp ? implOf(reinterpret_cast<HWND>(lp)) : nullptr;
        if (!control)
            return false;
        std::function<void()> handler;  // copied: a handler may replace itself
        if (control->kind == Kind::ComboBox && HIWORD(wp) == CBN_SELCHANGE)
            handler = control->onChange;
        else if ((control->kind == Kind::Button || control->kind == Kind::CheckBox) && HIWORD(wp) == BN_CLICKED)
            handler = control->onClick;
        else
            return false;
        if (handler)
            handler();
        result = 0;
        return true;
    }
    case WM_NOTIFY: {
        // Only from our list views and tab controls (their own parts, such as tooltips, notify too).
        const auto* header = reinterpret_cast<const NMHDR*>(lp);
        char name[32] = {};
        GetClassNameA(header->hwndFrom, name, sizeof name);
        if (lstrcmpiA(name, WC_LISTVIEWA) != 0 && lstrcmpiA(name, WC_TABCONTROLA) != 0)
            return false;
        Control::Impl* control = implOf(header->hwndFrom);
        if (!control || !control->notified)
            return false;
        const auto notified = control->notified;
        notified(*header);
        result = 0;
        return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        Control::Impl* control = implOf(reinterpret_cast<HWND>(lp));
        if (!control)
            return false;
        // Edit boxes keep the window colour when read-only, not when disabled; the rest show the
        // button face.
        const Kind kind = control->kind;
        const bool editBox =
            (kind == Kind::Edit || kind == Kind::Memo || kind == Kind::ComboBox) && IsWindowEnabled(control->hwnd);
        const int face = editBox ? COLOR_WINDOW : COLOR_BTNFACE;
        auto dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, control->fontColor);
        SetBkColor(dc, GetSysColor(face));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(face));
        return true;
    }
    default:
        return false;
    }
}

namespace {

void requestClose(Control::Impl& form)
{
    Application::Impl& a = app();
    if (a.mainForm == &form || !a.mainForm)
        Application::instance().terminate();  // the main form, or one not running yet
    if (!form.closing)
        a.closeForm(form);
}

LRESULT CALLBACK formProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(h, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
    Control::Impl* form = implOf(h);
    LRESULT result = 0;
    if (form && (controlMessage(msg, wp, lp, result) || formMessage(*form, msg, wp, lp, result)))
        return result;
    switch (msg) {
    case WM_SYSCOMMAND:  // a form minimizes with its taskbar entry, which hides it
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(GetWindow(h, GW_OWNER), SW_MINIMIZE);
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    case WM_CLOSE:  // the close button, Alt+F4, taskkill without /F
        if (form)
            requestClose(*form);
        return 0;
    case WM_QUERYENDSESSION:  // Windows is ending the session: the same orderly shutdown
        if (form)
            requestClose(*form);
        return TRUE;
    case WM_ENDSESSION:
        if (form && wp)
            requestClose(*form);
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

// The taskbar entry: what reaches it (closing it, the end of the session) goes to the main
// form, and activating it activates the main form.
LRESULT CALLBACK applicationProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Control::Impl* form = theApplicationImpl ? theApplicationImpl->mainForm : nullptr;
    switch (msg) {
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        if (form)
            return SendMessageA(form->hwnd, msg, wp, lp);
        return msg == WM_QUERYENDSESSION ? TRUE : 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && form && IsWindowVisible(form->hwnd))
            SetActiveWindow(form->hwnd);
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

LRESULT CALLBACK groupBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Control::Impl* box = implOf(h);
    LRESULT result = 0;
    if (controlMessage(msg, wp, lp, result))
        return result;
    if (msg == WM_ERASEBKGND) {  // the system's group box leaves its inside to the parent
        RECT r;
        GetClientRect(h, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    return CallWindowProcA(box->baseProc, h, msg, wp, lp);
}

void paintShape(HWND h, HDC dc)
{
    RECT r;
    GetClientRect(h, &r);
    HBRUSH fill = CreateSolidBrush(implOf(h)->brush);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(fill);
}

LRESULT CALLBACK shapeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintShape(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintShape(h, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers it all
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

LRESULT CALLBACK handOverProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Application::Impl* a = theApplicationImpl;
    if (!a)
        return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case WakeMessage:
        a->wakePending = false;
        a->handOver.runPosts();
        a->handOver.runSends();
        return 0;
    case WM_TIMER:
    case PreciseTickMessage: {
        auto it = a->timers.find(wp);
        if (it == a->timers.end())
            return 0;  // the timer has gone
        Timer::Impl* timer = it->second;
        if (msg == PreciseTickMessage)
            timer->tickPending = false;
        if (timer->enabled && timer->handler)
            timer->handler();
        return 0;
    }
    case BoxOpenedMessage:
        notifyBoxObserver(static_cast<unsigned>(wp));
        return 0;
    case MenuOpenedMessage:
        notifyMenuObserver();
        return 0;
    case TerminateMessage:
        Application::instance().terminate();
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (Application::Impl* a = theApplicationImpl)
        PostMessageA(a->handOverWindow, TerminateMessage, 0, 0);  // runs on the GUI thread
    return TRUE;
}

void registerClass(const char* name, WNDPROC proc, HBRUSH background, HICON icon)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = moduleInstance();
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error(std::string("cannot register the window class ") + name);
}

// "MS Sans Serif" 8 pt: 11 pixels high at the 96 dpi the layout is drawn for. Where the system
// substitutes a wider face (Wine does), the size shrinks until the widest channel row, sixteen
// times "255 ", fits the 282 pixels the design gives it, as the Linux backend does.
HFONT dialogFont()
{
    const char widestRow[] = "255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 ";
    constexpr int RowWidth = 282;
    HDC screen = GetDC(nullptr);
    HFONT font = nullptr;
    for (int pixels = 11; pixels >= 8; --pixels) {
        if (font != nullptr)
            DeleteObject(font);
        font = CreateFontA(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
        const HGDIOBJ previous = SelectObject(screen, font);
        SIZE size{};
        GetTextExtentPoint32A(screen, widestRow, int(sizeof widestRow - 1), &size);
        SelectObject(screen, previous);
        if (size.cx <= RowWidth)
            break;
    }
    ReleaseDC(nullptr, screen);
    return font;
}

}  // namespace

Application::Application(int&, char**) : impl_(std::make_unique<Impl>())
{
    theApplication = this;
    theApplicationImpl = impl_.get();
    // Timers and waits to the millisecond for the program's lifetime: without it the 20 ms
    // tick is rounded to the 15.6 ms system clock and comes every 31 ms.
    timeBeginPeriod(1);
    const INITCOMMONCONTROLSEX commonControls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&commonControls);
    HICON icon = LoadIconA(moduleInstance(), MAKEINTRESOURCEA(IconId));
    if (!icon)
        icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    registerClass(FormClass, formProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), icon);
    registerClass(ShapeClass, shapeProc, nullptr, nullptr);
    registerClass(PageClass, pageProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr);
    registerClass(HandOverClass, handOverProc, nullptr, nullptr);
    registerClass(ApplicationClass, applicationProc, nullptr, icon);
    impl_->applicationWindow = CreateWindowExA(0, ApplicationClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                               0, 0, 0, 0, nullptr, nullptr, moduleInstance(), nullptr);
    if (!impl_->applicationWindow)
        throw std::runtime_error("cannot create the application window");
    impl_->handOverWindow = CreateWindowExA(0, HandOverClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            moduleInstance(), nullptr);
    if (!impl_->handOverWindow)
        throw std::runtime_error("cannot create the GUI thread's message window");
    impl_->font = dialogFont();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

Application::~Application()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    DestroyWindow(impl_->handOverWindow);
    DestroyWindow(impl_->applicationWindow);
    DeleteObject(impl_->font);
    for (const char* name : {FormClass, ShapeClass, PageClass, HandOverClass, ApplicationClass})
        UnregisterClassA(name, moduleInstance());
    timeEndPeriod(1);
    theApplicationImpl = nullptr;
    theApplication = nullptr;
}

Application& Application::instance()
{
    if (!theApplication)
        throw std::logic_error("no application object");
    return *theApplication;
}

void Application::setTitle(const std::string& title)
{
    impl_->title = title;
    SetWindowTextA(impl_->applicationWindow, title.c_str());
}
std::string Application::title() const { return impl_->title; }

void Application::run(Form& mainForm)
{
    Control::Impl& form = mainForm.impl();
    impl_->mainForm = &form;
    ShowWindow(impl_->applicationWindow, SW_SHOWNOACTIVATE);  // the taskbar entry
    ShowWindow(form.hwnd, SW_SHOW);
    UpdateWindow(form.hwnd);
    mainForm.raiseShow();
    // A close during the show handler has already ended the window.
    MSG msg;
    while (!form.closing && GetMessageA(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
    impl_->terminating = true;
}

void Application::terminate()
{
    // A box open in a handler (the show handler's error box, say) would otherwise hold the
    // shutdown until someone dismissed it.
    terminateRequested = true;
    closeOpenMessageBox();
    if (impl_->mainForm && !impl_->mainForm->closing)
        impl_->closeForm(*impl_->mainForm);
}

bool Application::terminating() const { return impl_->terminating; }

// A Windows program always has a desktop to show its boxes on.
bool Application::hasScreen() const { return true; }

void Application::post(Form& owner, std::function<void()> fn) { impl_->handOver.post(&owner, std::move(fn)); }

bool Application::send(std::function<void()> fn, const std::function<bool()>& cancelled)
{
    return impl_->handOver.send(std::move(fn), cancelled);
}

void Application::runPendingSends() { impl_->handOver.runSends(); }

void Application::processEvents()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits for it
            break;
        }
        dispatch(msg);
    }
}

// ---- Controls ------------------------------------------------------------------------------

Control::Control(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Control::~Control()
{
    // A group box that went first has taken its children's windows with it.
    if (IsWindow(impl_->hwnd) && implOf(impl_->hwnd) == impl_.get())
        DestroyWindow(impl_->hwnd);
}

// Position in the parent's client area.
Bounds boundsOf(HWND h)
{
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::unique_ptr<Control::Impl> make(Kind kind, Container& parent, const Bounds& b, const char* windowClass,
                                    const std::string& text, DWORD styles, DWORD exStyles)
{
    auto impl = std::make_unique<Control::Impl>(kind);
    impl->hwnd = CreateWindowExA(exStyles, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | styles, b.left, b.top,
                                 b.width, b.height, parent.impl().hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(takeControlId())), moduleInstance(),
                                 nullptr);
    if (!impl->hwnd)
        throw std::runtime_error(std::string("cannot create a control of class ") + windowClass);
    SetWindowLongPtrA(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    SendMessageA(impl->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont()), FALSE);
    return impl;
}

HFONT controlFont() { return app().font; }
HWND handOverWindow() { return app().handOverWindow; }
int takeControlId() { return app().nextControlId++; }

namespace {

bool checkedState(HWND h) { return SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

void Control::setBounds(const Bounds& b)
{
    SetWindowPos(impl_->hwnd, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Bounds Control::bounds() const { return boundsOf(impl_->hwnd); }

// Visibility is the control's own setting, as for a control of a form not shown yet.
void Control::setVisible(bool on) { ShowWindow(impl_->hwnd, on ? SW_SHOWNA : SW_HIDE); }
bool Control::visible() const { return (style(impl_->hwnd) & WS_VISIBLE) != 0; }
void Control::setEnabled(bool on)
{
    EnableWindow(impl_->hwnd, on);
    if (impl_->kind == Kind::ListView)
        showListViewEnabled(*impl_, on);
}
bool Control::enabled() const { return (style(impl_->hwnd) & WS_DISABLED) == 0; }

void Control::setFontColor(Color c)
{
    impl_->fontColor = c;
    InvalidateRect(impl_->hwnd, nullptr, TRUE);
}

Color Control::fontColor() const { return impl_->fontColor; }

GroupBox::GroupBox(Container& parent, const Bounds& b, const std::string& caption)
    : Container(make(Kind::GroupBox, parent, b, "BUTTON", caption, BS_GROUPBOX | WS_CLIPCHILDREN,
                     WS_EX_CONTROLPARENT))
{
    // Its controls' notifications and colour requests come here: pass them on to the form.
    impl_->baseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(impl_->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(groupBoxProc)));
}

std::string GroupBox::caption() const { return windowText(impl_->hwnd); }

namespace {

// Labels size themselves to their text; an empty one keeps the height of a line. A label tied to
// a field shows '&' as the mark of its mnemonic, which takes no room.
void showLabelText(HWND h, const std::string& text)
{
    SetWindowTextA(h, text.c_str());
    const Control::Impl& label = *implOf(h);
    HDC dc = GetDC(h);
    HGDIOBJ oldFont = SelectObject(dc, app().font);
    RECT r{0, 0, label.wrap ? label.designWidth : 0, 0};
    const UINT prefix = (style(h) & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    const UINT wrap = label.wrap ? DT_WORDBREAK : 0;
    DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | prefix | wrap | DT_EXPANDTABS);
    SelectObject(dc, oldFont);
    ReleaseDC(h, dc);
    const int width = label.wrap ? label.designWidth : text.empty() ? 0 : r.right;
    SetWindowPos(h, nullptr, 0, 0, width, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(h, nullptr, TRUE);
}

}  // namespace

Label::Label(Container& parent, const Bounds& b, const std::string& caption)
    : Control(make(Kind::Label, parent, b, "STATIC", "", SS_LEFT | SS_NOPREFIX))
{
    impl_->designWidth = b.width;
    showLabelText(impl_->hwnd, caption);
}

void Label::setCaption(const std::string& text)
{
    // The same text again changes nothing, as with Qt's labels: the program sets some captions
    // every tick, and a repaint each time would flicker.
    if (text != windowText(impl_->hwnd))
        showLabelText(impl_->hwnd, text);
}

std::string Label::caption() const { return windowText(impl_->hwnd); }

void Label::setWordWrap(bool on)
{
    impl_->wrap = on;
    showLabelText(impl_->hwnd, windowText(impl_->hwnd));
}

// The dialog manager gives a label's mnemonic to the control that follows it in the tab order.
void Label::setBuddy(Control& field)
{
    const HWND label = impl_->hwnd;
    const HWND fieldWindow = field.impl().hwnd;
    SetWindowLongPtrA(label, GWL_STYLE, style(label) & ~static_cast<LONG_PTR>(SS_NOPREFIX));
    showLabelText(label, windowText(label));
    field.impl().label = label;
    const HWND before = GetWindow(fieldWindow, GW_HWNDPREV);
    if (before != label)
        SetWindowPos(label, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

Edit::Edit(Container& parent, const Bounds& b, const std::string& text)
    : Control(make(Kind::Edit, parent, b, "EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE))
{
}

void Edit::setText(const std::string& text) { SetWindowTextA(impl_->hwnd, text.c_str()); }
std::string Edit::text() const { return windowText(impl_->hwnd); }
void Edit::setReadOnly(bool on) { SendMessageA(impl_->hwnd, EM_SETREADONLY, on, 0); }
bool Edit::readOnly() const { return (style(impl_->hwnd) & ES_READONLY) != 0; }

CheckBox::CheckBox(Container& parent, const Bounds& b, const std::string& caption, bool checked)
    : Control(make(Kind::CheckBox, parent, b, "BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP))
{
    SendMessageA(impl_->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The system raises BN_CLICKED for the user's toggles only; a change from code raises the
// handler here, and only when the state really changes.
void CheckBox::setChecked(bool on)
{
    if (checked() == on)
        return;
    SendMessageA(impl_->hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    if (auto handler = impl_->onClick)
        handler();
}

bool CheckBox::checked() const { return checkedState(impl_->hwnd); }
std::string CheckBox::caption() const { return windowText(impl_->hwnd); }
void CheckBox::onClick(std::function<void()> handler) { impl_->onClick = std::move(handler); }


Button::Button(Container& parent, const Bounds& b, const std::string& caption)
    : Control(make(Kind::Button, parent, b, "BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP))
{
}

void Button::setCaption(const std::string& text) { SetWindowTextA(impl_->hwnd, text.c_str()); }
std::string Button::caption() const { return windowText(impl_->hwnd); }
void Button::onClick(std::function<void()> handler) { impl_->onClick = std::move(handler); }

void click(CheckBox& box)
{
    if (box.enabled())
        box.setChecked(!box.checked());
}

void click(Button& button) { clickButton(button.impl().hwnd); }

Shape::Shape(Container& parent, const Bounds& b) : Control(make(Kind::Shape, parent, b, ShapeClass, "", 0)) {}

void Shape::setBrushColor(Color c)
{
    if (impl_->brush != c) {
        impl_->brush = c;
        InvalidateRect(impl_->hwnd, nullptr, FALSE);
    }
}

Color Shape::brushColor() const { return impl_->brush; }

Memo::Memo(Container& parent, const Bounds& b)
    : Control(make(Kind::Memo, parent, b, "EDIT", "",
                   ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE))
{
    SendMessageA(impl_->hwnd, EM_SETLIMITTEXT, 0, 0);  // no limit but memory
}

void Memo::append(const std::string& text)
{
    // The edit control breaks lines at CR LF only.
    std::string add = SendMessageA(impl_->hwnd, WM_GETTEXTLENGTH, 0, 0) > 0 ? "\r\n" : "";
    add.reserve(add.size() + text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n')
            add += '\r';
        add += text[i];
    }
    const HWND edit = impl_->hwnd;
    const auto end = static_cast<WPARAM>(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    SendMessageA(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
    // Lines beyond MaxLines leave from the top, in place; the view stays at the newest line.
    const auto count = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    if (count > MaxLines) {
        const auto cut = SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(count - MaxLines), 0);
        SendMessageA(edit, EM_SETSEL, 0, cut);
        SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        const auto length = static_cast<WPARAM>(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
        SendMessageA(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
        SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    }
}

std::vector<std::string> Memo::lines() const
{
    std::vector<std::string> out;
    const std::string all = windowText(impl_->hwnd);
    if (all.empty())
        return out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = all.find("\r\n", from);
        out.push_back(all.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return out;
        from = at + 2;
    }
}

void Memo::setReadOnly(bool on) { SendMessageA(impl_->hwnd, EM_SETREADONLY, on, 0); }
bool Memo::readOnly() const { return (style(impl_->hwnd) & ES_READONLY) != 0; }

// ---- Form ----------------------------------------------------------------------------------

namespace {
std::unique_ptr<Control::Impl> makeForm()
{
    auto impl = std::make_unique<Control::Impl>(Kind::Form);
    impl->hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, FormClass, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 app().applicationWindow, nullptr, moduleInstance(), impl.get());
    if (!impl->hwnd)
        throw std::runtime_error("cannot create a window");
    return impl;
}
}  // namespace

Form::Form() : Container(makeForm()) {}

Form::~Form()
{
    releaseFormMenus(*impl_);
    if (theApplication) {
        theApplication->impl_->handOver.dropPosts(this);
        if (theApplication->impl_->mainForm == impl_.get())
            theApplication->impl_->mainForm = nullptr;
    }
}

void Form::setCaption(const std::string& text) { SetWindowTextA(impl_->hwnd, text.c_str()); }
std::string Form::caption() const { return windowText(impl_->hwnd); }

void Form::setOuterBounds(const Bounds& b)
{
    SetWindowPos(impl_->hwnd, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Bounds Form::outerBounds() const
{
    RECT r;
    GetWindowRect(impl_->hwnd, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Form::setHeight(int outerHeight)
{
    Bounds b = outerBounds();
    b.height = outerHeight;
    setOuterBounds(b);
}

void Form::setPosition(int left, int top)
{
    SetWindowPos(impl_->hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tab follows the z-order of the controls that share a parent: each listed control goes right
// after the one listed before it under the same parent, the first one on top, its buddy label
// (which hands it the label's mnemonic) right before it.
void Form::setTabOrder(const std::vector<Control*>& order)
{
    std::map<HWND, HWND> lastUnder;  // parent -> the control placed last under it
    for (Control* control : order) {
        for (HWND h : {control->impl().label, control->impl().hwnd}) {
            if (!h)
                continue;
            HWND parent = GetParent(h);
            auto last = lastUnder.find(parent);
            SetWindowPos(h, last == lastUnder.end() ? HWND_TOP : last->second, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            lastUnder[parent] = h;
        }
    }
}

void Form::onShow(std::function<void()> handler) { impl_->onShow = std::move(handler); }

void Form::raiseShow()
{
    if (impl_->onShow)
        impl_->onShow();
}

namespace {

// Draws a window and its visible children into dc, the window's top-left at `origin`, as they
// would appear on the screen; works for a window that is not shown.
void printWindow(HWND h, HDC dc, POINT origin, bool clientOnly)
{
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    RECT own;
    GetWindowRect(h, &own);
    if (clientOnly)
        GetClientRect(h, &own);
    // A control erases whatever its clip box holds: keep it to its own rectangle.
    IntersectClipRect(dc, 0, 0, own.right - own.left, own.bottom - own.top);
    const LPARAM parts = PRF_CLIENT | PRF_ERASEBKGND | (clientOnly ? 0 : PRF_NONCLIENT);
    SendMessageA(h, WM_PRINT, reinterpret_cast<WPARAM>(dc), parts);
    std::vector<HWND> children;  // top of the z-order first
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    POINT client{0, 0};  // the window's client area, relative to the window's top-left
    if (!clientOnly) {
        RECT w;
        GetWindowRect(h, &w);
        ClientToScreen(h, &client);
        client.x -= w.left;
        client.y -= w.top;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(style(*it) & WS_VISIBLE))
            continue;
        const Bounds b = boundsOf(*it);
        printWindow(*it, dc, {origin.x + client.x + b.left, origin.y + client.y + b.top}, false);
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
    RestoreDC(dc, saved);
}

}  // namespace

bool Form::grabToPng(const std::string& path)
{
    RECT r;
    GetClientRect(impl_->hwnd, &r);
    const int width = r.right;
    const int height = r.bottom;
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) {
        if (dc)
            DeleteDC(dc);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (IsWindowVisible(impl_->hwnd)) {
        // What the window shows, once every control has painted.
        RedrawWindow(impl_->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        HDC windowDc = GetDC(impl_->hwnd);
        BitBlt(dc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        ReleaseDC(impl_->hwnd, windowDc);
    } else {
        printWindow(impl_->hwnd, dc, {0, 0}, true);  // Wine draws only some controls this way
    }
    GdiFlush();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const auto* bgrx = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        rgb[i * 3] = bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = bgrx[i * 4];
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return writePng(path, width, height, rgb);
}

// ---- Timer ---------------------------------------------------------------------------------

Timer::Timer(int intervalMs, bool precise) : impl_(std::make_unique<Impl>())
{
    Application::Impl& a = app();
    impl_->id = a.nextTimerId++;
    impl_->interval = intervalMs;
    impl_->precise = precise;
    impl_->target = a.handOverWindow;
    a.timers[impl_->id] = impl_.get();
    impl_->start();
}

Timer::~Timer()
{
    impl_->stop();
    if (theApplicationImpl)
        theApplicationImpl->timers.erase(impl_->id);
}

void Timer::onTimer(std::function<void()> handler) { impl_->handler = std::move(handler); }

void Timer::setEnabled(bool on)
{
    impl_->stop();
    if (on)
        impl_->start();
}

bool Timer::enabled() const { return impl_->enabled; }
int Timer::interval() const { return impl_->interval; }

// ---- Message boxes -------------------------------------------------------------------------

void showMessage(const std::string& text) { execMessageBox(false, text); }
void showError(const std::string& text) { execMessageBox(true, text); }

void setMessageBoxObserver(std::function<void(const MessageBoxInfo&)> observer)
{
    messageBoxObserver() = std::move(observer);
}

void closeOpenMessageBox()
{
    if (!openBoxes.empty() && openBoxes.back()->hwnd)
        PostMessageA(openBoxes.back()->hwnd, WM_COMMAND, IDOK, 0);
}

}  // namespace ui
