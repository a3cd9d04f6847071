// What the files of the Qt backend share: a control's widget and the helpers that make one.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/testHooks.h"
#include "platform/ui/ui.h"

namespace ui {

// Text is the system's 8-bit encoding on both sides.
inline QString toQ(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string fromQ(const QString& s) { return s.toLocal8Bit().toStdString(); }

struct Control::Impl {
    explicit Impl(QWidget* w) : w(w) {}
    QWidget* widget() const { return w.data(); }
    QPointer<QWidget> w;
    std::function<void()> onClick;   // check boxes and buttons
    std::function<void()> onShow;    // forms
    std::function<void()> onChange;  // combo boxes, list views, tab controls
    QPointer<QObject> contextMenu;   // forms: what opens their menu, with its items
    int designWidth = 0;             // labels: the width they were made with
    bool wrap = false;               // labels: the caption breaks into lines within it
};

template <class W>
W* widgetOf(const Control::Impl& impl) { return static_cast<W*>(impl.widget()); }

inline QWidget* parentWidget(Container& parent) { return parent.impl().widget(); }

template <class W>
std::unique_ptr<Control::Impl> make(Container& parent, const Bounds& b)
{
    auto* w = new W(parentWidget(parent));
    w->setGeometry(b.left, b.top, b.width, b.height);
    w->show();
    return std::make_unique<Control::Impl>(w);
}

inline void raise(const std::function<void()>& handler)
{
    if (auto copy = handler)  // a handler may replace itself
        copy();
}

}  // namespace ui
