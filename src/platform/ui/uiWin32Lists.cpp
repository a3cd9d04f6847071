// Win32 backend of the form layer: drop-down lists, list views and tab controls, the system's
// own (the common controls for the last two).
#include "platform/ui/uiWin32.h"

#include <commctrl.h>

namespace ui {

const char* const PageClass = "LumetoBridgePage";

namespace {

void raise(const std::function<void()>& handler)
{
    if (auto copy = handler)  // a handler may replace itself
        copy();
}

}  // namespace

// Notifications and colour requests of a page's controls; the class brush paints its face.
LRESULT CALLBACK pageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    if (controlMessage(msg, wp, lp, result))
        return result;
    return DefWindowProcA(h, msg, wp, lp);
}

// ---- ComboBox ------------------------------------------------------------------------------

namespace {

// The window's height holds the list that drops down; the control's own height is the field's.
constexpr int DroppedRows = 8;

std::string comboItem(HWND h, int index)
{
    const auto length = SendMessageA(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

ComboBox::ComboBox(Container& parent, const Bounds& b, const std::vector<std::string>& items)
    : Control(make(Kind::ComboBox, parent, {b.left, b.top, b.width, b.height + DroppedRows * 14}, WC_COMBOBOXA, "",
                   CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP))
{
    setItems(items);
}

void ComboBox::setItems(const std::vector<std::string>& items)
{
    const HWND h = impl_->hwnd;
    const int chosen = selected();
    SendMessageA(h, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    const int kept = chosen < static_cast<int>(items.size()) ? chosen : -1;
    SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(kept), 0);
    if (kept != chosen)
        raise(impl_->onChange);
}

std::vector<std::string> ComboBox::items() const
{
    std::vector<std::string> out;
    const auto count = SendMessageA(impl_->hwnd, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        out.push_back(comboItem(impl_->hwnd, i));
    return out;
}

// The system tells of the user's picks only (CBN_SELCHANGE); changes from code are told here.
void ComboBox::setSelected(int index)
{
    const auto count = static_cast<int>(SendMessageA(impl_->hwnd, CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count)
        index = -1;
    if (index == selected())
        return;
    SendMessageA(impl_->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    raise(impl_->onChange);
}

int ComboBox::selected() const { return static_cast<int>(SendMessageA(impl_->hwnd, CB_GETCURSEL, 0, 0)); }

std::string ComboBox::selectedText() const
{
    const int index = selected();
    return index < 0 ? std::string() : comboItem(impl_->hwnd, index);
}

void ComboBox::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

// ---- ListView ------------------------------------------------------------------------------

namespace {

std::string itemText(HWND h, int row, int column)
{
    char buffer[512] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(h, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void setItemText(HWND h, int row, int column, const std::string& text)
{
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(h, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int rowCount(HWND h) { return static_cast<int>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)); }
int columnCount(HWND h) { return static_cast<int>(SendMessageA(ListView_GetHeader(h), HDM_GETITEMCOUNT, 0, 0)); }
int selectedRow(HWND h)
{
    return static_cast<int>(SendMessageA(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace

ListView::ListView(Container& parent, const Bounds& b, const std::vector<Column>& columns, bool checkBoxes)
    : Control(make(Kind::ListView, parent, b, WC_LISTVIEWA, "",
                   LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP, WS_EX_CLIENTEDGE))
{
    const HWND h = impl_->hwnd;
    ListView_SetExtendedListViewStyle(h, LVS_EX_FULLROWSELECT | (checkBoxes ? LVS_EX_CHECKBOXES : 0));
    impl_->listColours[0] = ListView_GetBkColor(h);
    impl_->listColours[1] = ListView_GetTextBkColor(h);
    impl_->listColours[2] = ListView_GetTextColor(h);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(columns[i].title.c_str());
        column.cx = columns[i].width;
        SendMessageA(h, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    if (!columns.empty())  // the last column takes the rest of the width, as Qt's does
        SendMessageA(h, LVM_SETCOLUMNWIDTH, columns.size() - 1, LVSCW_AUTOSIZE_USEHEADER);
    // A new selection comes as two changes (the old row's, then the new one's): the handler runs
    // once the selection differs from the one it last saw, or when a check mark changes.
    auto* impl = impl_.get();
    impl->notified = [impl](const NMHDR& header) {
        if (header.code != LVN_ITEMCHANGED || impl->quiet)
            return;
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if (!(change.uChanged & LVIF_STATE))
            return;
        const UINT changed = change.uOldState ^ change.uNewState;
        const int now = selectedRow(impl->hwnd);
        const bool selection = (changed & LVIS_SELECTED) && now != impl->selection;
        impl->selection = now;
        if (selection || (changed & LVIS_STATEIMAGEMASK))
            raise(impl->onChange);
    };
}

void ListView::setRows(const std::vector<Row>& rows)
{
    const HWND h = impl_->hwnd;
    const int chosen = selected();
    impl_->quiet = true;
    while (rowCount(h) > static_cast<int>(rows.size()))
        SendMessageA(h, LVM_DELETEITEM, static_cast<WPARAM>(rowCount(h) - 1), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        if (row >= rowCount(h)) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = const_cast<char*>("");
            SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (itemText(h, row, static_cast<int>(c)) != rows[r][c])
                setItemText(h, row, static_cast<int>(c), rows[r][c]);
        }
    }
    impl_->quiet = false;
    impl_->selection = selected();
    if (impl_->selection != chosen)
        raise(impl_->onChange);
}

std::vector<ListView::Row> ListView::rows() const
{
    const HWND h = impl_->hwnd;
    std::vector<Row> out;
    for (int r = 0; r < rowCount(h); ++r) {
        Row row;
        for (int c = 0; c < columnCount(h); ++c)
            row.push_back(itemText(h, r, c));
        out.push_back(std::move(row));
    }
    return out;
}

int ListView::selected() const { return selectedRow(impl_->hwnd); }

void ListView::setSelected(int row)
{
    const HWND h = impl_->hwnd;
    if (row < 0 || row >= rowCount(h)) {
        ListView_SetItemState(h, -1, 0, LVIS_SELECTED);
        return;
    }
    ListView_SetItemState(h, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(h, row, FALSE);
}

bool ListView::checked(int row) const
{
    const HWND h = impl_->hwnd;
    return row >= 0 && row < rowCount(h) && ListView_GetCheckState(h, row);
}

void ListView::setChecked(int row, bool on)
{
    const HWND h = impl_->hwnd;
    if (row >= 0 && row < rowCount(h) && (ListView_GetExtendedListViewStyle(h) & LVS_EX_CHECKBOXES) &&
        checked(row) != on)
        ListView_SetCheckState(h, row, on);
}

void ListView::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

// The system draws a disabled list view as an enabled one; Qt greys its lists, and so does this.
void showListViewEnabled(Control::Impl& list, bool on)
{
    const HWND h = list.hwnd;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ListView_SetBkColor(h, on ? list.listColours[0] : face);
    ListView_SetTextBkColor(h, on ? list.listColours[1] : face);
    ListView_SetTextColor(h, on ? list.listColours[2] : GetSysColor(COLOR_GRAYTEXT));
    InvalidateRect(h, nullptr, TRUE);
}

// ---- TabControl ----------------------------------------------------------------------------

namespace {

void showCurrentPage(TabControl& tabs)
{
    const int current = tabs.current();
    for (int i = 0; i < tabs.pageCount(); ++i)
        ShowWindow(tabs.page(i).impl().hwnd, i == current ? SW_SHOWNA : SW_HIDE);
}

// The part of the tab control below its tabs, in its client coordinates.
RECT pageArea(HWND tabs)
{
    RECT r;
    GetClientRect(tabs, &r);
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

}  // namespace

TabControl::TabControl(Container& parent, const Bounds& b)
    : Control(make(Kind::TabControl, parent, b, WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT))
{
    impl_->notified = [this](const NMHDR& header) {
        if (header.code != TCN_SELCHANGE)
            return;
        showCurrentPage(*this);
        raise(impl_->onChange);
    };
}

TabControl::~TabControl() { pages_.clear(); }  // the pages before the tab control that holds them

TabPage& TabControl::addPage(const std::string& caption)
{
    const HWND tabs = impl_->hwnd;
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(caption.c_str());
    const int index = pageCount();
    SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    auto impl = std::make_unique<Control::Impl>(Kind::TabPage);
    const RECT area = pageArea(tabs);
    impl->hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, PageClass, "", WS_CHILD | WS_CLIPCHILDREN, area.left, area.top,
                                 area.right - area.left, area.bottom - area.top, tabs,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(takeControlId())), moduleInstance(),
                                 nullptr);
    SetWindowLongPtrA(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    pages_.emplace_back(new TabPage(std::move(impl)));
    showCurrentPage(*this);
    return *pages_.back();
}

int TabControl::pageCount() const { return static_cast<int>(pages_.size()); }
TabPage& TabControl::page(int index) { return *pages_.at(static_cast<std::size_t>(index)); }

std::string TabControl::pageCaption(int index) const
{
    char buffer[128] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(impl_->hwnd, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

int TabControl::current() const { return static_cast<int>(SendMessageA(impl_->hwnd, TCM_GETCURSEL, 0, 0)); }

// The system tells of the user's changes only (TCN_SELCHANGE); changes from code are told here.
void TabControl::setCurrent(int index)
{
    if (index < 0 || index >= pageCount() || index == current())
        return;
    SendMessageA(impl_->hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    showCurrentPage(*this);
    raise(impl_->onChange);
}

void TabControl::onChange(std::function<void()> handler) { impl_->onChange = std::move(handler); }

}  // namespace ui
