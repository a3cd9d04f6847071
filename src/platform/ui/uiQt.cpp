// Qt 6 Widgets backend of the form layer.
#include "platform/ui/uiQt.h"
#include "platform/ui/handOver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "programIcon.h"

namespace ui {

namespace {

QColor toQColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
Color fromQColor(const QColor& c)
{
    return static_cast<Color>(c.red()) | static_cast<Color>(c.green()) << 8 | static_cast<Color>(c.blue()) << 16;
}

// The nearest of this machine's sans fonts to the 8 pt dialog font the layout was drawn for
// (11 pixels high). Liberation Sans Narrow comes first: with Liberation Sans (Arial's metrics)
// the widest channel row, sixteen times "255 ", runs past the window's edge. Whatever family is
// found, the size shrinks until that row fits the 282 pixels the design gives it.
QFont dialogFont()
{
    QFont font;
    for (const char* family :
         {"Liberation Sans Narrow", "Arial Narrow", "Liberation Sans", "Arial", "DejaVu Sans Condensed", "DejaVu Sans"}) {
        if (QFontDatabase::hasFamily(family)) {
            font.setFamily(family);
            break;
        }
    }
    const QString widestRow = QStringLiteral("255 ").repeated(16);
    constexpr int RowWidth = 282;
    for (int pixels = 11; pixels >= 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(widestRow) <= RowWidth)
            break;
    }
    return font;
}

// Written by the signal handler, read by the GUI thread through a socket notifier.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

class FormWidget : public QWidget {
public:
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        closing = true;
        QWidget::closeEvent(e);
    }
};

class ShapeWidget : public QWidget {
public:
    using QWidget::QWidget;
    QColor brush = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(brush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

std::function<void(const MessageBoxInfo&)>& messageBoxObserver()
{
    static std::function<void(const MessageBoxInfo&)> observer;
    return observer;
}

// Set by Application::terminate (GUI thread): from then on no message box opens, so that a
// termination asked for during a handler that shows boxes is not held up by them.
bool terminateRequested = false;

void execMessageBox(QMessageBox::Icon icon, const std::string& text)
{
    if (terminateRequested)
        return;
    QMessageBox box(icon, toQ(Application::instance().title()), toQ(text), QMessageBox::Ok);
    if (auto& observer = messageBoxObserver()) {
        const MessageBoxInfo info{Application::instance().title(), text, icon == QMessageBox::Critical};
        QTimer::singleShot(0, &box, [observer, info] { observer(info); });
    }
    box.exec();
}

}  // namespace

// ---- Application ---------------------------------------------------------------------------

// Without a display (and no platform chosen) the program runs on Qt's offscreen platform and
// says so, instead of ending with the toolkit's message that it found no platform.
bool runHeadlessWithoutDisplay()
{
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    if (!unset("DISPLAY") || !unset("WAYLAND_DISPLAY") || !unset("QT_QPA_PLATFORM"))
        return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fputs("No display found: running without a window. Stop the program with Ctrl+C or SIGTERM.\n", stderr);
    return true;
}

struct Application::Impl {
    explicit Impl(int& argc, char** argv) : app(argc, argv) {}
    bool headless = runHeadlessWithoutDisplay();  // before the application object
    QApplication app;
    std::string title;               // GUI thread
    std::atomic<bool> terminating{false};
    QPointer<QWidget> mainWidget;    // GUI thread
    std::unique_ptr<QSocketNotifier> signalNotifier;

    // A byte on the wake pipe makes the GUI thread look at the hand-over queues.
    int wakePipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> wakeNotifier;
    HandOver handOver{[this] {
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wakePipe[1], &byte, 1);  // a full pipe is awake already
    }};
};

static Application* theApplication = nullptr;

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv))
{
    theApplication = this;
    QApplication::setFont(dialogFont());
    QPixmap icon;
    icon.loadFromData(ProgramIconPng, sizeof ProgramIconPng, "PNG");
    QApplication::setWindowIcon(QIcon(icon));
    if (::pipe2(impl_->wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the GUI thread's wake-up pipe");
    impl_->wakeNotifier = std::make_unique<QSocketNotifier>(impl_->wakePipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->wakeNotifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[64];
        while (::read(impl_->wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        impl_->handOver.runPosts();
        impl_->handOver.runSends();
    });
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        impl_->signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(impl_->signalNotifier.get(), &QSocketNotifier::activated, [this] {
            char byte;
            [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
            terminate();
        });
        struct sigaction sa {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
}

Application::~Application()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    impl_->signalNotifier.reset();
    impl_->wakeNotifier.reset();
    for (int* pair : {signalPipe, impl_->wakePipe}) {
        for (int i : {0, 1}) {
            if (pair[i] >= 0)
                ::close(pair[i]);
            pair[i] = -1;
        }
    }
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
    QApplication::setApplicationDisplayName(toQ(title));
    QApplication::setApplicationName(toQ(title));
}

std::string Application::title() const { return impl_->title; }

void Application::run(Form& mainForm)
{
    QWidget* w = mainForm.impl().widget();
    impl_->mainWidget = w;
    w->show();
    mainForm.raiseShow();
    // A close during the show handler (a signal, say) has already ended the window.
    if (!static_cast<FormWidget*>(w)->closing)
        impl_->app.exec();
    impl_->terminating = true;
}

void Application::terminate()
{
    // A box open in a handler (the show handler's error box, say) would otherwise hold the
    // shutdown until someone dismissed it.
    terminateRequested = true;
    closeOpenMessageBox();
    if (impl_->mainWidget)
        impl_->mainWidget->close();
}

bool Application::hasScreen() const
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool Application::terminating() const { return impl_->terminating; }

void Application::post(Form& owner, std::function<void()> fn) { impl_->handOver.post(&owner, std::move(fn)); }

bool Application::send(std::function<void()> fn, const std::function<bool()>& cancelled)
{
    return impl_->handOver.send(std::move(fn), cancelled);
}

void Application::runPendingSends() { impl_->handOver.runSends(); }

void Application::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// ---- Controls ------------------------------------------------------------------------------

Control::Control(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Control::~Control()
{
    delete impl_->widget();  // children go first, so this never deletes a control twice
}

void Control::setBounds(const Bounds& b)
{
    impl_->widget()->setGeometry(b.left, b.top, b.width, b.height);
}

Bounds Control::bounds() const
{
    const QWidget* w = impl_->widget();
    // A tab page lies in its tab control's stack of pages, which Qt sizes only for the page in
    // front: the stack's place is every page's.
    const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
    if (stack && qobject_cast<const QTabWidget*>(stack->parentWidget()))
        w = stack;
    const QRect r = w->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Control::setVisible(bool on) { impl_->widget()->setVisible(on); }
bool Control::visible() const { return !impl_->widget()->isHidden(); }
void Control::setEnabled(bool on) { impl_->widget()->setEnabled(on); }
bool Control::enabled() const { return impl_->widget()->isEnabled(); }

void Control::setFontColor(Color c)
{
    QPalette p = impl_->widget()->palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    impl_->widget()->setPalette(p);
}

Color Control::fontColor() const { return fromQColor(impl_->widget()->palette().color(QPalette::WindowText)); }

GroupBox::GroupBox(Container& parent, const Bounds& b, const std::string& caption)
    : Container(make<QGroupBox>(parent, b))
{
    widgetOf<QGroupBox>(*impl_)->setTitle(toQ(caption));
}

std::string GroupBox::caption() const { return fromQ(widgetOf<QGroupBox>(*impl_)->title()); }

Label::Label(Container& parent, const Bounds& b, const std::string& caption) : Control(make<QLabel>(parent, b))
{
    impl_->designWidth = b.width;
    setCaption(caption);
}

void Label::setCaption(const std::string& text)
{
    auto* label = widgetOf<QLabel>(*impl_);
    label->setText(toQ(text));
    if (impl_->wrap)
        label->resize(impl_->designWidth, label->heightForWidth(impl_->designWidth));
    else
        label->adjustSize();  // labels size themselves to their text
}

void Label::setWordWrap(bool on)
{
    impl_->wrap = on;
    widgetOf<QLabel>(*impl_)->setWordWrap(on);
    setCaption(caption());
}

std::string Label::caption() const { return fromQ(widgetOf<QLabel>(*impl_)->text()); }

void Label::setBuddy(Control& field)
{
    auto* label = widgetOf<QLabel>(*impl_);
    label->setBuddy(field.impl().widget());
    setCaption(caption());  // the '&' takes no room any more
}

Edit::Edit(Container& parent, const Bounds& b, const std::string& text) : Control(make<QLineEdit>(parent, b))
{
    setText(text);
}

void Edit::setText(const std::string& text) { widgetOf<QLineEdit>(*impl_)->setText(toQ(text)); }
std::string Edit::text() const { return fromQ(widgetOf<QLineEdit>(*impl_)->text()); }
void Edit::setReadOnly(bool on) { widgetOf<QLineEdit>(*impl_)->setReadOnly(on); }
bool Edit::readOnly() const { return widgetOf<QLineEdit>(*impl_)->isReadOnly(); }

CheckBox::CheckBox(Container& parent, const Bounds& b, const std::string& caption, bool checked)
    : Control(make<QCheckBox>(parent, b))
{
    auto* box = widgetOf<QCheckBox>(*impl_);
    box->setText(toQ(caption));
    box->setChecked(checked);
    // toggled fires for the user and for code, and only on a real change.
    QObject::connect(box, &QCheckBox::toggled, [impl = impl_.get()] {
        if (impl->onClick)
            impl->onClick();
    });
}

void CheckBox::setChecked(bool on) { widgetOf<QCheckBox>(*impl_)->setChecked(on); }
bool CheckBox::checked() const { return widgetOf<QCheckBox>(*impl_)->isChecked(); }
std::string CheckBox::caption() const { return fromQ(widgetOf<QCheckBox>(*impl_)->text()); }
void CheckBox::onClick(std::function<void()> handler) { impl_->onClick = std::move(handler); }

Button::Button(Container& parent, const Bounds& b, const std::string& caption)
    : Control(make<QPushButton>(parent, b))
{
    auto* button = widgetOf<QPushButton>(*impl_);
    button->setText(toQ(caption));
    QObject::connect(button, &QPushButton::clicked, [impl = impl_.get()] {
        if (impl->onClick)
            impl->onClick();
    });
}

void Button::setCaption(const std::string& text) { widgetOf<QPushButton>(*impl_)->setText(toQ(text)); }
std::string Button::caption() const { return fromQ(widgetOf<QPushButton>(*impl_)->text()); }
void Button::onClick(std::function<void()> handler) { impl_->onClick = std::move(handler); }

void click(CheckBox& box) { widgetOf<QCheckBox>(box.impl())->click(); }

void click(Button& button)
{
    auto* widget = widgetOf<QPushButton>(button.impl());
    if (!widget->isHidden())
        widget->click();  // a disabled button ignores it
}

Shape::Shape(Container& parent, const Bounds& b) : Control(make<ShapeWidget>(parent, b)) {}

void Shape::setBrushColor(Color c)
{
    auto* shape = widgetOf<ShapeWidget>(*impl_);
    const QColor q = toQColor(c);
    if (shape->brush != q) {
        shape->brush = q;
        shape->update();
    }
}

Color Shape::brushColor() const { return fromQColor(widgetOf<ShapeWidget>(*impl_)->brush); }

Memo::Memo(Container& parent, const Bounds& b) : Control(make<QPlainTextEdit>(parent, b))
{
    auto* memo = widgetOf<QPlainTextEdit>(*impl_);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One block per line: the document drops its first blocks beyond the cap (and keeps no undo
    // history, which would hold every line ever appended).
    memo->setMaximumBlockCount(MaxLines);
}

void Memo::append(const std::string& text)
{
    QString q = toQ(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    widgetOf<QPlainTextEdit>(*impl_)->appendPlainText(q);
}

std::vector<std::string> Memo::lines() const
{
    std::vector<std::string> out;
    const QString all = widgetOf<QPlainTextEdit>(*impl_)->toPlainText();
    if (all.isEmpty())
        return out;
    for (const QString& line : all.split(QLatin1Char('\n')))
        out.push_back(fromQ(line));
    return out;
}

void Memo::setReadOnly(bool on) { widgetOf<QPlainTextEdit>(*impl_)->setReadOnly(on); }
bool Memo::readOnly() const { return widgetOf<QPlainTextEdit>(*impl_)->isReadOnly(); }

// ---- Form ----------------------------------------------------------------------------------

Form::Form() : Container(std::make_unique<Control::Impl>(new FormWidget)) {}

Form::~Form()
{
    if (theApplication)
        theApplication->impl_->handOver.dropPosts(this);
}

void Form::setCaption(const std::string& text) { impl_->widget()->setWindowTitle(toQ(text)); }
std::string Form::caption() const { return fromQ(impl_->widget()->windowTitle()); }

namespace {
QSize frameExtra(const QWidget* w) { return w->frameGeometry().size() - w->size(); }
}  // namespace

void Form::setOuterBounds(const Bounds& b)
{
    QWidget* w = impl_->widget();
    const QSize extra = frameExtra(w);
    w->resize(b.width - extra.width(), b.height - extra.height());
    w->move(b.left, b.top);
}

Bounds Form::outerBounds() const
{
    const QRect r = impl_->widget()->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Form::setHeight(int outerHeight)
{
    Bounds b = outerBounds();
    b.height = outerHeight;
    setOuterBounds(b);
}

void Form::setPosition(int left, int top) { impl_->widget()->move(left, top); }

void Form::setTabOrder(const std::vector<Control*>& order)
{
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->impl().widget(), order[i]->impl().widget());
}

void Form::onShow(std::function<void()> handler) { impl_->onShow = std::move(handler); }

void Form::raiseShow()
{
    if (impl_->onShow)
        impl_->onShow();
}

bool Form::grabToPng(const std::string& path) { return impl_->widget()->grab().save(toQ(path), "PNG"); }

// ---- Timer ---------------------------------------------------------------------------------

struct Timer::Impl {
    QTimer timer;
    std::function<void()> handler;
};

Timer::Timer(int intervalMs, bool precise) : impl_(std::make_unique<Impl>())
{
    QTimer& t = impl_->timer;
    t.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    t.setInterval(intervalMs);
    QObject::connect(&t, &QTimer::timeout, [impl = impl_.get()] {
        if (impl->handler)
            impl->handler();
    });
    t.start();
}

void Timer::onTimer(std::function<void()> handler) { impl_->handler = std::move(handler); }

Timer::~Timer() = default;

void Timer::setEnabled(bool on)
{
    if (on)
        impl_->timer.start();
    else
        impl_->timer.stop();
}

bool Timer::enabled() const { return impl_->timer.isActive(); }
int Timer::interval() const { return impl_->timer.interval(); }

// ---- Message boxes -------------------------------------------------------------------------

void showMessage(const std::string& text) { execMessageBox(QMessageBox::NoIcon, text); }
void showError(const std::string& text) { execMessageBox(QMessageBox::Critical, text); }

void setMessageBoxObserver(std::function<void(const MessageBoxInfo&)> observer)
{
    messageBoxObserver() = std::move(observer);
}

void closeOpenMessageBox()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->done(QMessageBox::Ok);
}

}  // namespace ui
