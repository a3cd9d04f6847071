// The form layer's own promises that the window relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/testHooks.h"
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
    ui::click(form.check);  // as the user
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

namespace {

// A small dialog box over a shown form, as the program's dialogs are made.
class SettingsBox : public ui::Dialog {
public:
    explicit SettingsBox(ui::Form& owner) : ui::Dialog(owner)
    {
        setCaption("Settings");
        setClientSize(320, 140);
        portLabel.setBuddy(port);
        setTabOrder({&name, &port, &ok, &cancel});
        setDefaultButton(ok);
        setCancelButton(cancel);
        ok.onClick([this] { ++oks; });
        cancel.onClick([this] {
            ++cancels;
            close();
        });
    }
    ui::Label nameLabel{*this, {8, 12, 60, 13}, "Name:"};
    ui::Edit name{*this, {80, 8, 120, 21}, ""};
    ui::Label portLabel{*this, {8, 40, 60, 13}, "&Port:"};
    ui::Edit port{*this, {80, 36, 120, 21}, ""};
    ui::Button ok{*this, {152, 108, 75, 23}, "OK"};
    ui::Button cancel{*this, {236, 108, 75, 23}, "Cancel"};
    int oks = 0;
    int cancels = 0;

    ui::Control& control(const std::string& name_)
    {
        return name_ == "name" ? static_cast<ui::Control&>(name)
               : name_ == "port" ? static_cast<ui::Control&>(port)
               : name_ == "ok"   ? static_cast<ui::Control&>(ok)
                                 : static_cast<ui::Control&>(cancel);
    }
};

class Shown : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setCaption("owner");
        owner.setOuterBounds({40, 40, 400, 300});
        owner.setVisible(true);
        ui::Application::instance().processEvents();
    }
    void TearDown() override { owner.setVisible(false); }

    ui::Form owner;
};

using DialogBox = Shown;

}  // namespace

TEST_F(DialogBox, OpensActiveWithTheFocusOnTheFirstControlAndComesBackWhereItWasLeft)
{
    SettingsBox box(owner);
    EXPECT_FALSE(box.shown());
    box.show();
    ui::Application::instance().processEvents();
    EXPECT_TRUE(box.shown());
    EXPECT_EQ(box.caption(), "Settings");
    EXPECT_TRUE(box.name.focused());

    box.port.setFocus();
    box.close();
    EXPECT_FALSE(box.shown());
    box.show();
    ui::Application::instance().processEvents();
    EXPECT_TRUE(box.port.focused());
    EXPECT_FALSE(box.name.focused());
    EXPECT_FALSE(box.ok.focused());
}

TEST_F(DialogBox, KeysOfADialog)
{
    // Each row: where the focus starts, the key, where the focus goes ("": the box closes or
    // stays as it was), and the buttons clicked.
    struct Row {
        const char* key;
        std::string from;
        std::string to;
        int oks;
        int cancels;
    };
    const Row rows[] = {
        {"Tab", "name", "port", 0, 0},
        {"Tab", "port", "ok", 0, 0},
        {"Shift+Tab", "ok", "port", 0, 0},
        {"Alt+P", "ok", "port", 0, 0},  // the label's mnemonic
        {"Enter", "name", "", 1, 0},    // the default button
        {"Enter", "cancel", "", 0, 1},  // the button with the focus
        {"Escape", "port", "", 0, 1},
    };
    for (const Row& row : rows) {
        SettingsBox box(owner);
        box.show();
        ui::Application::instance().processEvents();
        box.control(row.from).setFocus();
        ui::pressKey(box, row.key);
        ui::Application::instance().processEvents();
        if (!row.to.empty()) {
            EXPECT_TRUE(box.control(row.to).focused()) << row.key << " from " << row.from;
        }
        EXPECT_EQ(box.oks, row.oks) << row.key;
        EXPECT_EQ(box.cancels, row.cancels) << row.key;
        EXPECT_EQ(box.shown(), row.cancels == 0) << row.key;
    }
}

TEST_F(DialogBox, ALabelTiedToAFieldTakesNoRoomForItsMnemonicMark)
{
    SettingsBox box(owner);
    ui::Label plain(box, {8, 70, 60, 13}, "&Port:");
    EXPECT_EQ(box.portLabel.caption(), "&Port:");
    EXPECT_LT(box.portLabel.bounds().width, plain.bounds().width);  // the plain one shows the '&'
}

TEST(ComboBox, ChoiceChangesAreToldOnceAndKeptByIndex)
{
    ui::Form form;
    ui::ComboBox box(form, {8, 8, 120, 21}, {"lumeto", "pro", "open"});
    int changes = 0;
    box.onChange([&] { ++changes; });
    EXPECT_EQ(box.selected(), -1);
    EXPECT_EQ(box.selectedText(), "");
    box.setSelected(2);
    box.setSelected(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.selectedText(), "open");

    box.setItems({"a", "b", "c", "d"});  // the index stays: no change
    EXPECT_EQ(box.selected(), 2);
    EXPECT_EQ(box.selectedText(), "c");
    EXPECT_EQ(changes, 1);
    box.setItems({"a"});  // the index has gone
    EXPECT_EQ(box.selected(), -1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(box.items(), (std::vector<std::string>{"a"}));
    box.setSelected(5);  // no such item
    EXPECT_EQ(box.selected(), -1);
    EXPECT_EQ(changes, 2);
}

TEST_F(Shown, TheUsersPickInADropDownListIsTold)
{
    ui::ComboBox box(owner, {8, 8, 120, 21}, {"lumeto", "pro", "open"});
    box.setSelected(0);
    int changes = 0;
    box.onChange([&] { ++changes; });
    box.setFocus();
    ui::pressKey(owner, "Down");
    EXPECT_EQ(box.selected(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(ListView, RowsSelectionAndCheckMarks)
{
    ui::Form form;
    ui::ListView list(form, {8, 8, 300, 120}, {{"Serial", 80}, {"Description", 150}}, true);
    int changes = 0;
    list.onChange([&] { ++changes; });
    const std::vector<ui::ListView::Row> three = {{"A1", "DMX USB PRO"}, {"B2", "FT232R USB UART"}, {"C3", ""}};
    list.setRows(three);
    EXPECT_EQ(list.rows(), three);
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(changes, 0);

    list.setSelected(2);
    list.setSelected(2);
    list.setChecked(1, true);
    list.setChecked(1, true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(list.checked(1));
    EXPECT_FALSE(list.checked(0));

    auto changed = three;
    changed[1][1] = "missing";
    list.setRows(changed);  // the same rows, one text new: selection and marks stay, nothing told
    EXPECT_EQ(list.rows(), changed);
    EXPECT_EQ(list.selected(), 2);
    EXPECT_TRUE(list.checked(1));
    EXPECT_EQ(changes, 2);

    list.setRows({three[0], three[1]});  // the selected row has gone
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(changes, 3);
    list.setRows(three);  // a new row comes unchecked
    EXPECT_FALSE(list.checked(2));
    EXPECT_TRUE(list.checked(1));
}

TEST_F(Shown, TheUsersSelectionInAListIsToldOnce)
{
    ui::ListView list(owner, {8, 8, 300, 120}, {{"Name", 100}, {"Port-Address", 100}});
    list.setRows({{"node 1", "0"}, {"node 2", "1"}});
    list.setSelected(0);
    int changes = 0;
    list.onChange([&] { ++changes; });
    list.setFocus();
    ui::pressKey(owner, "Down");
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(Shown, TabPagesOneAtATime)
{
    ui::TabControl tabs(owner, {8, 8, 360, 240});
    ui::TabPage& usb = tabs.addPage("USB");
    ui::TabPage& sacn = tabs.addPage("sACN");
    ui::Edit field(sacn, {8, 8, 100, 21}, "");
    int changes = 0;
    tabs.onChange([&] { ++changes; });
    EXPECT_EQ(tabs.pageCount(), 2);
    EXPECT_EQ(tabs.pageCaption(1), "sACN");
    EXPECT_EQ(tabs.current(), 0);
    EXPECT_TRUE(usb.visible());
    EXPECT_FALSE(sacn.visible());
    // The page lies inside the tab control, below the tabs.
    const ui::Bounds page = sacn.bounds();
    EXPECT_GT(page.top, 10);
    EXPECT_LE(page.left + page.width, 360);
    EXPECT_LE(page.top + page.height, 240);

    tabs.setCurrent(1);
    tabs.setCurrent(1);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(usb.visible());
    EXPECT_TRUE(sacn.visible());

    field.setFocus();
    ui::pressKey(owner, "Ctrl+Tab");  // round to the first
    EXPECT_EQ(tabs.current(), 0);
    ui::pressKey(owner, "Ctrl+Shift+Tab");
    EXPECT_EQ(tabs.current(), 1);
    EXPECT_EQ(changes, 3);
}

TEST_F(Shown, ContextMenuFromARightClickAndItsShortcut)
{
    ui::Label label(owner, {8, 8, 80, 13}, "Addr This PC");
    ui::GroupBox group(owner, {8, 30, 200, 100}, "Output Devices ");
    ui::Label inGroup(group, {8, 16, 60, 13}, "inside");
    std::vector<std::string> outputs;
    owner.setContextMenu({{"Outputs...", "Ctrl+O", [&] { outputs.push_back("outputs"); }},
                          {"Other", "", [&] { outputs.push_back("other"); }}});
    std::vector<std::vector<std::string>> menus;
    int choice = 0;
    ui::setMenuObserver([&](const std::vector<std::string>& captions) {
        menus.push_back(captions);
        ui::chooseMenuItem(choice);
    });
    ui::rightClick(label);
    ui::rightClick(inGroup);
    choice = 1;
    ui::rightClick(owner);
    choice = -1;  // closed without a choice
    ui::rightClick(group);
    ui::setMenuObserver(nullptr);
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0], (std::vector<std::string>{"Outputs...", "Other"}));
    EXPECT_EQ(outputs, (std::vector<std::string>{"outputs", "outputs", "other"}));

    outputs.clear();
    label.setFocus();
    ui::pressKey(owner, "Ctrl+O");
    ui::pressKey(owner, "O");  // without Ctrl: nothing
    EXPECT_EQ(outputs, (std::vector<std::string>{"outputs"}));
}

TEST(Label, AWrappingLabelKeepsItsWidthAndGrowsInLines)
{
    ui::Form form;
    const std::string text = "bad value for --sacn-priority: '300' (a priority 0..200), said at length to wrap";
    ui::Label line(form, {8, 8, 120, 13}, text);
    ui::Label wrapped(form, {8, 30, 120, 13}, text);
    wrapped.setWordWrap(true);
    EXPECT_GT(line.bounds().width, 120);
    EXPECT_EQ(wrapped.bounds().width, 120);
    EXPECT_GE(wrapped.bounds().height, 3 * line.bounds().height);
    wrapped.setCaption("short");
    EXPECT_EQ(wrapped.bounds().width, 120);
    EXPECT_EQ(wrapped.bounds().height, line.bounds().height);
}
