// Qt backend of the form layer: drop-down lists, list views and tab controls.
#include "platform/ui/uiQt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

namespace ui {

// ---- ComboBox ------------------------------------------------------------------------------

ComboBox::ComboBox(Container& parent, const Bounds& b, const std::vector<std::string>& items)
    : Control(make<QComboBox>(parent, b))
{
    setItems(items);
    // For the user's picks and for code, only on a real change.
    QObject::connect(widgetOf<QComboBox>(*impl_), &QComboBox::currentIndexChanged,
                     [impl = impl_.get()] { raise(impl->onChange); });
}

void ComboBox::setItems(const std::vector<std::string>& items)
{
    auto* box = widgetOf<QComboBox>(*impl_);
    const int chosen = box->currentIndex();
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& item : items)
        box->addItem(toQ(item));
    box->setCurrentIndex(chosen < static_cast<int>(items.size()) ? chosen : -1);
    if (box->currentIndex() != chosen)
        raise(impl_->onChange);
}

std::vector<std::string> ComboBox::items() const
{
    auto* box = widgetOf<QComboBox>(*impl_);
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(fromQ(box->itemText(i)));
    return out;
}

void ComboBox::setSelected(int index)
{
    auto* box = widgetOf<QComboBox>(*impl_);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

int ComboBox::selected() const { return widgetOf<QComboBox>(*impl_)->currentIndex(); }

std::string ComboBox::selectedText() const
{
    auto* box = widgetOf<QComboBox>(*impl_);
    return box->currentIndex() < 0 ? std::string() : fromQ(box->currentText());
}

void ComboBox::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

// ---- ListView ------------------------------------------------------------------------------

namespace {

// A tree of one level, which draws as a list with a header.
class ListWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    bool checkBoxes = false;
};

int rowOf(QTreeWidget* list, QTreeWidgetItem* item) { return item ? list->indexOfTopLevelItem(item) : -1; }

}  // namespace

ListView::ListView(Container& parent, const Bounds& b, const std::vector<Column>& columns, bool checkBoxes)
    : Control(make<ListWidget>(parent, b))
{
    auto* list = widgetOf<ListWidget>(*impl_);
    list->checkBoxes = checkBoxes;
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionsMovable(false);
    QStringList titles;
    for (const Column& column : columns)
        titles << toQ(column.title);
    list->setHeaderLabels(titles);
    for (std::size_t i = 0; i < columns.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), columns[i].width);
    auto* impl = impl_.get();
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, [impl] { raise(impl->onChange); });
    QObject::connect(list, &QTreeWidget::itemChanged, [impl](QTreeWidgetItem*, int column) {
        if (column == 0)  // the check box lives in the first column
            raise(impl->onChange);
    });
}

void ListView::setRows(const std::vector<Row>& rows)
{
    auto* list = widgetOf<ListWidget>(*impl_);
    const int chosen = selected();
    const int kept = chosen < static_cast<int>(rows.size()) ? chosen : -1;
    {
        const QSignalBlocker quiet(list);
        const QSignalBlocker quietSelection(list->selectionModel());
        while (list->topLevelItemCount() > static_cast<int>(rows.size()))
            delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(r));
            if (!item) {
                item = new QTreeWidgetItem(list);
                if (list->checkBoxes) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(0, Qt::Unchecked);
                }
            }
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const QString text = toQ(rows[r][c]);
                if (item->text(static_cast<int>(c)) != text)
                    item->setText(static_cast<int>(c), text);
            }
        }
        // A row taken away moves Qt's current row, and with it the selection, to a neighbour.
        if (kept < 0) {
            list->setCurrentItem(nullptr);
            list->clearSelection();
        }
    }
    if (selected() != chosen)
        raise(impl_->onChange);
}

std::vector<ListView::Row> ListView::rows() const
{
    auto* list = widgetOf<ListWidget>(*impl_);
    std::vector<Row> out;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        Row row;
        for (int c = 0; c < list->columnCount(); ++c)
            row.push_back(fromQ(list->topLevelItem(r)->text(c)));
        out.push_back(std::move(row));
    }
    return out;
}

int ListView::selected() const
{
    auto* list = widgetOf<ListWidget>(*impl_);
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : rowOf(list, items.front());
}

void ListView::setSelected(int row)
{
    auto* list = widgetOf<ListWidget>(*impl_);
    if (QTreeWidgetItem* item = list->topLevelItem(row))
        list->setCurrentItem(item);
    else
        list->clearSelection();
}

bool ListView::checked(int row) const
{
    QTreeWidgetItem* item = widgetOf<ListWidget>(*impl_)->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void ListView::setChecked(int row, bool on)
{
    auto* list = widgetOf<ListWidget>(*impl_);
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (item && list->checkBoxes && (item->checkState(0) == Qt::Checked) != on)
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void ListView::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

// ---- TabControl ----------------------------------------------------------------------------

TabControl::TabControl(Container& parent, const Bounds& b) : Control(make<QTabWidget>(parent, b))
{
    QObject::connect(widgetOf<QTabWidget>(*impl_), &QTabWidget::currentChanged,
                     [impl = impl_.get()] { raise(impl->onChange); });
}

TabControl::~TabControl() { pages_.clear(); }  // the pages before the tabs that hold them

TabPage& TabControl::addPage(const std::string& caption)
{
    auto* tabs = widgetOf<QTabWidget>(*impl_);
    auto* widget = new QWidget;
    tabs->addTab(widget, toQ(caption));
    pages_.emplace_back(new TabPage(std::make_unique<Control::Impl>(widget)));
    return *pages_.back();
}

int TabControl::pageCount() const { return static_cast<int>(pages_.size()); }
TabPage& TabControl::page(int index) { return *pages_.at(static_cast<std::size_t>(index)); }

std::string TabControl::pageCaption(int index) const
{
    return fromQ(widgetOf<QTabWidget>(*impl_)->tabText(index));
}

int TabControl::current() const { return widgetOf<QTabWidget>(*impl_)->currentIndex(); }
void TabControl::setCurrent(int index) { widgetOf<QTabWidget>(*impl_)->setCurrentIndex(index); }
void TabControl::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

}  // namespace ui
