// Form layer: the application, one window class with its controls, timers and message boxes.
// The program's units use only this header; a backend implements it: Qt on Linux, the Win32 API
// with the system's own controls on Windows. What tests do as a user would is in testHooks.h.
// Everything here is GUI-thread only, except where a member says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// 24-bit colour as the colour word 0x00BBGGRR (red is 0x0000FF).
using Color = std::uint32_t;

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Form;
class Control;

// The one application object. Create it first; it outlives every form.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& instance();

    void setTitle(const std::string& title);
    std::string title() const;

    // Shows the main form (raising its show event), then dispatches events until the form
    // is closed, by its close button, by terminate(), or by SIGINT/SIGTERM. Afterwards the
    // application counts as terminating.
    // Windows has no such signals. There WM_CLOSE (the close button, Alt+F4, taskkill without
    // /F), the end of the session and Ctrl+C or Ctrl+Break on a console all act as terminate().
    // The session's end starts at WM_QUERYENDSESSION, which always agrees: Windows may end the
    // process once WM_ENDSESSION has returned, so the shutdown starts as early as it can.
    void run(Form& mainForm);

    // Closes the main form as its close button does; callable from the GUI thread.
    void terminate();

    // Whether someone can see a window or a box and close it: false on a headless platform
    // (Qt's offscreen one), where a modal box would wait for ever.
    bool hasScreen() const;

    // True once the message loop has ended. Safe to read from any thread.
    bool terminating() const;

    // Runs fn on the GUI thread later, without waiting. Callable from any thread. The call is
    // dropped if `owner` is destroyed first.
    void post(Form& owner, std::function<void()> fn);

    // Blocking hand-over from a worker thread: runs fn on the GUI thread and returns when it
    // has returned (true), or returns false without running it once `cancelled` is set.
    // A GUI thread that waits for such a worker to end calls runPendingSends() while it waits.
    bool send(std::function<void()> fn, const std::function<bool()>& cancelled);
    void runPendingSends();

    // Runs pending events once (tests, and a GUI thread that must keep the window alive).
    void processEvents();

    struct Impl;

private:
    friend class Form;  // a form that goes drops the calls posted for it
    std::unique_ptr<Impl> impl_;
};

// Every control uses one font, the backend's nearest match of the design's 8 pt dialog font
// (11 pixels high), narrow enough that sixteen channel levels of three digits, each followed by
// a space, fit in 282 pixels (the width the design gives a channel row).

// Base of every visible element. Owned by its form; parents are plain containers.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void setBounds(const Bounds& b);
    Bounds bounds() const;
    void setVisible(bool on);
    bool visible() const;
    void setEnabled(bool on);
    bool enabled() const;
    void setFontColor(Color c);
    Color fontColor() const;
    // The keyboard focus: setFocus gives it to the control (in its window, which takes it once
    // active); focused() tells whether the control holds it in its window.
    void setFocus();
    bool focused() const;

    struct Impl;
    Impl& impl() { return *impl_; }

protected:
    explicit Control(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Something that holds controls: the form itself or a group box.
class Container : public Control {
protected:
    using Control::Control;
};

class GroupBox : public Container {
public:
    GroupBox(Container& parent, const Bounds& b, const std::string& caption);
    std::string caption() const;
};

class Label : public Control {
public:
    Label(Container& parent, const Bounds& b, const std::string& caption);
    void setCaption(const std::string& text);
    std::string caption() const;
    // Ties the label to the field it names: from then on '&' in its caption marks a mnemonic
    // (Alt and the letter give the field the focus; "&&" is an ampersand), and the label goes
    // right before the field in the tab order. Without a field a label shows '&' as it is.
    void setBuddy(Control& field);
    // From then on the caption breaks into lines within the width the label was made with, and
    // the label's height follows them (a label without it sizes itself to one line of text).
    void setWordWrap(bool on);
};

class Edit : public Control {
public:
    Edit(Container& parent, const Bounds& b, const std::string& text);
    void setText(const std::string& text);
    std::string text() const;
    void setReadOnly(bool on);
    bool readOnly() const;
};

// Raises its click handler when the user toggles it and when code changes its state, only
// when the state really changes.
class CheckBox : public Control {
public:
    CheckBox(Container& parent, const Bounds& b, const std::string& caption, bool checked);
    void setChecked(bool on);
    bool checked() const;
    std::string caption() const;
    void onClick(std::function<void()> handler);
};

class Button : public Control {
public:
    Button(Container& parent, const Bounds& b, const std::string& caption);
    void setCaption(const std::string& text);
    std::string caption() const;
    void onClick(std::function<void()> handler);
};

// A drop-down list: one of its items, or none (-1), is chosen; the user cannot type text of
// their own. The handler is raised when the user picks another item and when code changes the
// choice, only when it really changes.
class ComboBox : public Control {
public:
    ComboBox(Container& parent, const Bounds& b, const std::vector<std::string>& items);
    // Replaces the items; the choice stays at its index where that is still an item.
    void setItems(const std::vector<std::string>& items);
    std::vector<std::string> items() const;
    void setSelected(int index);
    int selected() const;
    std::string selectedText() const;  // empty when none is chosen
    void onChange(std::function<void()> handler);
};

// Rows of text in columns under a header, one row selected at most (-1: none); with check
// boxes, a check box before each row. The handler is raised when the selection or a check mark
// changes, by the user or by code, only when it really changes.
class ListView : public Control {
public:
    struct Column {
        std::string title;
        int width = 0;
    };
    using Row = std::vector<std::string>;  // one text per column

    ListView(Container& parent, const Bounds& b, const std::vector<Column>& columns, bool checkBoxes = false);
    // Replaces the rows. Selection and check marks stay with their index where it is still a
    // row; new rows are unchecked. Rows that are the same as before are not redrawn, so a view
    // refreshed every second does not flicker.
    void setRows(const std::vector<Row>& rows);
    std::vector<Row> rows() const;
    int selected() const;
    void setSelected(int row);
    bool checked(int row) const;
    void setChecked(int row, bool on);
    void onChange(std::function<void()> handler);
};

class TabControl;

// One page of a tab control: its controls' bounds are relative to the page, which fills the
// tab control below the tabs. Owned by its tab control.
class TabPage : public Container {
private:
    friend class TabControl;
    using Container::Container;
};

// Pages under a row of tabs, one page shown at a time. Ctrl+Tab and Ctrl+Shift+Tab go to the
// next and the previous page. The handler is raised when another page comes to the front, by
// the user or by code.
class TabControl : public Control {
public:
    TabControl(Container& parent, const Bounds& b);
    ~TabControl() override;
    // A new page on a tab of its own, after the others.
    TabPage& addPage(const std::string& caption);
    int pageCount() const;
    TabPage& page(int index);
    std::string pageCaption(int index) const;
    int current() const;
    void setCurrent(int index);
    void onChange(std::function<void()> handler);

private:
    std::vector<std::unique_ptr<TabPage>> pages_;
};

// A rectangle filled with a brush colour (white until set).
class Shape : public Control {
public:
    Shape(Container& parent, const Bounds& b);
    void setBrushColor(Color c);
    Color brushColor() const;
};

// Multi-line read-only text view with a vertical scroll bar and no word wrap. It holds the
// newest MaxLines lines: older lines leave the top, so a log shown for a whole show neither grows
// without end nor slows down. Every backend appends without copying the text it already holds,
// so an append costs the same after a day as after a minute.
class Memo : public Control {
public:
    static constexpr int MaxLines = 10000;

    Memo(Container& parent, const Bounds& b);
    // Appends text as new lines; each CR LF (or LF) in it starts a new line. Lines beyond
    // MaxLines leave from the top.
    void append(const std::string& text);
    std::vector<std::string> lines() const;
    void setReadOnly(bool on);
    bool readOnly() const;
};

// An item of a menu. `shortcut` ("Ctrl+O", or empty) works while the item's form is active and
// is shown beside the caption; '&' in the caption marks the mnemonic.
struct MenuItem {
    std::string caption;
    std::string shortcut;
    std::function<void()> handler;
};

// A top-level window. Bounds are its outer frame on the screen.
class Form : public Container {
public:
    Form();
    ~Form() override;
    void setCaption(const std::string& text);
    std::string caption() const;
    // The outer frame, decorations included; the controls' bounds are client coordinates.
    void setOuterBounds(const Bounds& b);
    Bounds outerBounds() const;
    void setHeight(int outerHeight);
    void setPosition(int left, int top);
    // Order in which Tab moves through the given controls.
    void setTabOrder(const std::vector<Control*>& order);
    // Raised when the message loop first makes the form visible.
    void onShow(std::function<void()> handler);
    // Writes a picture of the form's client area as PNG; false on failure. On Windows a form
    // that is shown is pictured as its window shows it; one not shown is drawn by its controls
    // (under Wine only some draw themselves that way).
    bool grabToPng(const std::string& path);
    // The menu that a right-click on the form, or on a control without a menu of its own, opens
    // (also the keyboard's menu key, and on Windows Shift+F10); the items' shortcuts work from
    // then on.
    void setContextMenu(const std::vector<MenuItem>& items);
    // An item put first in the window's system menu (Alt+Space), where the system gives windows
    // one (Windows); elsewhere nothing. Its shortcut is not bound by this.
    void addSystemMenuItem(const MenuItem& item);

protected:
    explicit Form(std::unique_ptr<Impl> impl);

private:
    friend class Application;
    void raiseShow();
};

// A modeless dialog box: a top-level window of fixed size owned by a form, above it and
// without a taskbar entry of its own. Enter clicks the button that has the focus, else the
// default button; Escape and the close button click the cancel button. When shown it gives the
// focus to the control that had it last (at first, the first one in the tab order). It goes
// before its owner.
class Dialog : public Form {
public:
    explicit Dialog(Form& owner);
    // The size of its client area, where the controls are; the frame is the system's.
    void setClientSize(int width, int height);
    // Shows it in front and active: centred on its owner the first time, where it was after.
    void show();
    void close();  // hides it
    bool shown() const;
    void setDefaultButton(Button& button);
    void setCancelButton(Button& button);
};

// Fires its handler on the GUI thread every interval while enabled, from its creation on.
// Ticks that fall due while the GUI thread is busy are not queued up.
// `precise` asks for the interval to the millisecond. Windows rounds plain window timers up to
// its 15.6 ms clock (20 ms becomes 31); there a precise timer is a timer-queue timer, with the
// system clock at 1 ms for the application's lifetime, that posts its ticks to the GUI thread.
class Timer {
public:
    explicit Timer(int intervalMs, bool precise = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void onTimer(std::function<void()> handler);
    void setEnabled(bool on);
    bool enabled() const;
    int interval() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Modal box with the text and an OK button; returns when it has been dismissed.
// Timers keep firing while it is open.
void showMessage(const std::string& text);
// The application's standard error box: error icon, titled with the application title.
void showError(const std::string& text);

}  // namespace ui
