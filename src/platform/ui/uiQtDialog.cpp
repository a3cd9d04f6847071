// Qt backend of the form layer: dialog boxes, menus, the keyboard focus and keys for tests.
#include "platform/ui/uiQt.h"
#include "platform/ui/keyChord.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <utility>

// Qt's own way to offer a key to the shortcuts first, as a key from the keyboard is; exported by
// QtGui for its test library.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace ui {

namespace {

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* owner) : QDialog(owner)
    {
        setModal(false);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    }
    QPointer<QPushButton> cancel;

protected:
    // Escape and the close button.
    void reject() override
    {
        if (!cancel)
            QDialog::reject();
        else if (cancel->isVisible() && cancel->isEnabled())
            cancel->click();
    }
};

DialogWidget* dialogOf(const Control::Impl& impl) { return static_cast<DialogWidget*>(impl.widget()); }

// ---- Menus ---------------------------------------------------------------------------------

std::function<void(const std::vector<std::string>&)>& menuObserver()
{
    static std::function<void(const std::vector<std::string>&)> observer;
    return observer;
}

// The menu being shown, GUI thread; a choice made for a test waits here until it has closed.
struct OpenMenu {
    QMenu* menu = nullptr;
    int choice = -1;
};
OpenMenu* openMenu = nullptr;

void runMenu(const QList<QAction*>& actions, const QPoint& at)
{
    QMenu menu;
    menu.addActions(actions);
    OpenMenu open{&menu};
    OpenMenu* outer = std::exchange(openMenu, &open);
    if (auto& observer = menuObserver()) {
        std::vector<std::string> captions;
        for (QAction* action : actions)
            captions.push_back(fromQ(action->text()));
        QTimer::singleShot(0, &menu, [observer, captions] { observer(captions); });
    }
    QAction* chosen = menu.exec(at);  // the chosen item has run its handler
    openMenu = outer;
    if (!chosen && open.choice >= 0 && open.choice < actions.size())
        actions[open.choice]->trigger();
}

// Opens the form's menu for a right-click on the form, or on a control that leaves the click
// to its parent (labels and group boxes do). Owns the items, whose shortcuts work on the form.
class ContextMenu : public QObject {
public:
    ContextMenu(QWidget* form, const std::vector<MenuItem>& items) : QObject(form)
    {
        for (const MenuItem& item : items) {
            auto* action = new QAction(toQ(item.caption), this);
            if (!item.shortcut.empty())
                action->setShortcut(QKeySequence(toQ(item.shortcut), QKeySequence::PortableText));
            QObject::connect(action, &QAction::triggered, [handler = item.handler] { raise(handler); });
            form->addAction(action);
            actions_.push_back(action);
        }
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        runMenu(actions_, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    QList<QAction*> actions_;
};

// ---- Keys ----------------------------------------------------------------------------------

int qtKey(const KeyChord& chord)
{
    const std::string& k = chord.key;
    if (k == "Enter")
        return Qt::Key_Return;
    if (k == "Escape")
        return Qt::Key_Escape;
    if (k == "Space")
        return Qt::Key_Space;
    if (k == "Tab")
        return chord.shift ? Qt::Key_Backtab : Qt::Key_Tab;
    if (k == "Up")
        return Qt::Key_Up;
    if (k == "Down")
        return Qt::Key_Down;
    if (k.size() > 1)
        return Qt::Key_F1 + std::stoi(k.substr(1)) - 1;
    return k[0] >= 'A' ? Qt::Key_A + (k[0] - 'A') : Qt::Key_0 + (k[0] - '0');
}

QString keyText(const KeyChord& chord)
{
    if (chord.ctrl || chord.key.size() != 1)
        return chord.key == "Space" ? QStringLiteral(" ") : QString();
    const QChar c = QLatin1Char(chord.key[0]);
    return chord.shift ? QString(c) : QString(c.toLower());
}

}  // namespace

// ---- Focus and the right-click -------------------------------------------------------------

void Control::setFocus() { impl_->widget()->setFocus(Qt::OtherFocusReason); }
bool Control::focused() const { return impl_->widget()->hasFocus(); }

void rightClick(Control& control)
{
    QWidget* w = control.impl().widget();
    const QPoint inside(w->width() / 2, w->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, w->mapToGlobal(inside));
    QApplication::sendEvent(w, &event);  // goes on to the parents while no one takes it
}

// ---- Form menus ----------------------------------------------------------------------------

void Form::setContextMenu(const std::vector<MenuItem>& items)
{
    QWidget* w = impl_->widget();
    delete impl_->contextMenu.data();
    impl_->contextMenu = new ContextMenu(w, items);
}

// The desktops Qt runs on here give a program no say in the window's menu.
void Form::addSystemMenuItem(const MenuItem&) {}

void setMenuObserver(std::function<void(const std::vector<std::string>&)> observer)
{
    menuObserver() = std::move(observer);
}

void chooseMenuItem(int index)
{
    if (openMenu) {
        openMenu->choice = index;
        openMenu->menu->close();
    }
}

// ---- Dialog --------------------------------------------------------------------------------

Form::Form(std::unique_ptr<Impl> impl) : Container(std::move(impl)) {}

Dialog::Dialog(Form& owner) : Form(std::make_unique<Control::Impl>(new DialogWidget(owner.impl().widget()))) {}

void Dialog::setClientSize(int width, int height) { impl_->widget()->setFixedSize(width, height); }

void Dialog::show()
{
    QWidget* w = impl_->widget();
    w->show();  // the first time Qt centres it on its owner
    w->raise();
    w->activateWindow();
}

// The owner takes over as the active window, as the Win32 backend has it (and Qt's offscreen
// platform would otherwise leave no window active).
void Dialog::close()
{
    QWidget* w = impl_->widget();
    const bool active = w->isActiveWindow();
    w->hide();
    if (active && w->parentWidget())
        w->parentWidget()->window()->activateWindow();
}
bool Dialog::shown() const { return impl_->widget()->isVisible(); }
void Dialog::setDefaultButton(Button& button) { widgetOf<QPushButton>(button.impl())->setDefault(true); }
void Dialog::setCancelButton(Button& button) { dialogOf(*impl_)->cancel = widgetOf<QPushButton>(button.impl()); }

// ---- Keys for tests ------------------------------------------------------------------------

void pressKey(Form& form, const std::string& key)
{
    const std::optional<KeyChord> chord = ParseKeyChord(key);
    if (!chord)
        return;
    QWidget* window = form.impl().widget();
    window->activateWindow();
    QCoreApplication::processEvents();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, chord->ctrl);
    modifiers.setFlag(Qt::AltModifier, chord->alt);
    modifiers.setFlag(Qt::ShiftModifier, chord->shift);
    const int code = qtKey(*chord);
    const QString text = keyText(*chord);
    if (qt_sendShortcutOverrideEvent(target, 0, code, modifiers, text))
        return;  // a shortcut or a mnemonic took it
    const QPointer<QWidget> still = target;  // a handler may delete it
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);  // goes on to the parents while no one takes it
    if (still) {
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(still, &release);
    }
}

}  // namespace ui
