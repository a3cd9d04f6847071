/*
 * Turns the values of command-line options into controls on the dialog's pages and back. A field's
 * load() fills its controls from the options, usually through the option's own writer, and given()
 * reads them back as name and value pairs, where an empty result means that the option is not
 * given. The interface list and the USB list also keep records of their own, matched to the list
 * control's rows by index, so the two must stay in the same order. The once-a-second refresh
 * rewrites only what those rows show, and the status line sums up the network links in one light
 * and one sentence.
 */
#include "app/outputsDialogFields.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "netdmx/ipv4.h"

namespace {

constexpr int FieldHeight = 21;

// Red is the low byte of these colours and blue the high one: Red is 0x0000C0, and Amber is full
// red (FF) with B0 of green.
constexpr ui::Color Grey = 0x707070;
constexpr ui::Color Red = 0x0000C0;
constexpr ui::Color Green = 0x00A000;
constexpr ui::Color Amber = 0x00B0FF;
constexpr ui::Color Off = 0xC0C0C0;

// The kinds an interface may be given, in the order the list of kinds shows them.
const std::vector<std::optional<UsbKind>> UsbChoices = {std::nullopt, UsbKind::Lumeto, UsbKind::Pro, UsbKind::Open,
                                                         UsbKind::Dual};

// Built in the order of UsbChoices, because showChosen() and choose() turn a position in the box
// into a kind by that index.
std::vector<std::string> usbChoiceTexts()
{
    std::vector<std::string> texts;
    for (const std::optional<UsbKind>& kind : UsbChoices)
        texts.emplace_back(kind ? UsbKindName(*kind) : "not used");
    return texts;
}

// Strips spaces and tabs only. For " a b " the first kept character is at 1 and the last at 3, so
// substr(1, 3) gives "a b"; a blank text gives an empty one.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Addresses as the user lists them: separated by commas, semicolons or spaces.
std::vector<std::string> listed(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    // The added comma ends the last item, so no second push is needed after the loop.
    for (const char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            // Separators in a row leave no empty items: "a,, b" gives "a" and "b".
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

// The separator goes in only once there is text before it, so a leading empty item leaves none: ""
// and "x" give "x".
std::string joined(const std::vector<std::string>& items, const std::string& between)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

// Rounds to the nearest whole number, halves away from zero: 43.5 shows as 44.
std::string packetsText(double packets) { return std::to_string(static_cast<long>(std::lround(packets))); }
std::string perSecond(double packets) { return packetsText(packets) + " packets a second"; }

std::string linkName(const NetworkLinkStatus& link)
{
    if (!link.interfaceName.empty())
        return link.interfaceName;
    return link.address.empty() ? std::string("its interface") : link.address;
}

// "sending, 44/s", "waiting", "failing: ..." of one link, for a column of a list.
std::string linkState(const NetworkLinkStatus& link)
{
    switch (link.state) {
    case NetworkLinkStatus::State::Sending:
        return "sending, " + packetsText(link.packetsPerSecond) + "/s";
    case NetworkLinkStatus::State::Failing:
        return "failing: " + link.lastError;
    case NetworkLinkStatus::State::FirstFrame:
        return "no frame yet";
    case NetworkLinkStatus::State::Held:
        return "held";
    // Leaves the switch for the last return, which so also answers for a state that no case names.
    case NetworkLinkStatus::State::Waiting:
        break;
    }
    return "waiting";
}

// Centres a 13-high text beside a 21-high field: 4 above, 13 of text, 4 below. noteAt() does the
// same, so label, field and note stand on one line.
ui::Bounds labelAt(const FieldColumns& at, int top) { return {at.labelLeft, top + 4, at.labelWidth, 13}; }
ui::Bounds noteAt(const FieldColumns& at, int top) { return {at.noteLeft, top + 4, at.noteWidth, 13}; }

}  // namespace

// ---- Notes -----------------------------------------------------------------------------------

FieldNote::FieldNote(ui::Container& page, const ui::Bounds& b, std::string hint)
    : label(page, b, ""), hint_(std::move(hint))
{
    label.setWordWrap(true);
    showHint();
}

// The hint is kept in hint_ because showFault() overwrites the caption; this puts it back and ends
// the fault.
void FieldNote::showHint()
{
    faulted_ = false;
    label.setFontColor(Grey);
    label.setCaption(hint_);
}

void FieldNote::showFault(const std::string& line)
{
    faulted_ = true;
    label.setFontColor(Red);
    label.setCaption(line);
}

// ---- Fields ----------------------------------------------------------------------------------

void OptionField::setEnabled(bool on)
{
    // controls() is also what the dialog builds its Tab order from.
    for (ui::Control* control : controls())
        control->setEnabled(on);
}

// One pair for each value, all under this option's name, which is how a repeatable option is
// given. No values give no pairs.
std::vector<GivenOption> OptionField::givenOf(const std::vector<std::string>& values) const
{
    std::vector<GivenOption> given;
    for (const std::string& value : values)
        given.push_back({std::string(option.name), value});
    return given;
}

EditField::EditField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top, int width,
                     std::string_view caption, std::string_view prefix)
    : OptionField(option),
      label(page, labelAt(at, top), std::string(caption.empty() ? option.caption : caption)),
      edit(page, {at.fieldLeft, top, width, FieldHeight}, ""),
      note_(page, noteAt(at, top), std::string(option.hint)),
      prefix_(prefix)
{
    // The caption above falls back to the option's own when the dialog gives none. Two fields of
    // one option, such as the channels of universe 1 and of universe 2, need captions of their
    // own.
    label.setBuddy(edit);
}

// Shows only the values that start with the prefix, without it. With the prefix "1:", the value
// "1:5" shows as "5" and "2:7" is left to the field with "2:". rfind at position 0 is a
// starts-with test, and an empty prefix lets every value through.
void EditField::load(const BridgeOptions& options)
{
    std::vector<std::string> shown;
    for (const std::string& value : option.field.write(options))
        if (value.rfind(prefix_, 0) == 0)
            shown.push_back(value.substr(prefix_.size()));
    edit.setText(joined(shown, ", "));
}

std::vector<GivenOption> EditField::given() const
{
    const std::string text = trimmed(edit.text());
    // A list of plain values becomes one pair per item. This path adds no prefix, so a field with
    // a prefix needs an option whose values hold commas, or one that is not repeatable.
    if (option.form == OptionRow::Form::Repeatable && !option.valuesHoldCommas)
        return givenOf(listed(text));
    // Here the whole text is one value, commas included: "5, 7" under the prefix "1:" gives "1:5,
    // 7". A blank field gives nothing rather than a bare "1:".
    return text.empty() ? std::vector<GivenOption>{} : givenOf({prefix_ + text});
}

PairField::PairField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top)
    : OptionField(option),
      label(page, labelAt(at, top), std::string(option.caption)),
      first(page, {at.fieldLeft, top, 50, FieldHeight}, ""),
      between(page, {at.fieldLeft + 56, top + 4, 20, 13}, "and"),
      second(page, {at.fieldLeft + 80, top, 50, FieldHeight}, ""),
      note_(page, noteAt(at, top), std::string(option.hint))
{
    label.setBuddy(first);
    label.setVisible(!option.caption.empty());  // without one, the input's switch stands there
}

void PairField::load(const BridgeOptions& options)
{
    const std::vector<std::string> values = option.field.write(options);
    // Without a value a lone comma stands in, which splits into two empty fields.
    const std::string pair = values.empty() ? std::string(",") : values.front();
    const auto comma = pair.find(',');
    first.setText(pair.substr(0, comma));
    // A value without a comma goes whole into the first field, since substr(0, npos) takes it all,
    // and leaves the second empty.
    second.setText(comma == std::string::npos ? "" : pair.substr(comma + 1));
}

// Gives a value even when a side is blank ("1," or ","), so that the option's reader decides on a
// half-filled pair. Leaving the option out altogether is the dialog's part, when the field takes
// no part.
std::vector<GivenOption> PairField::given() const
{
    return givenOf({trimmed(first.text()) + "," + trimmed(second.text())});
}

// The box spans the label and field columns and ends 8 before the note.
CheckField::CheckField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top)
    : OptionField(option),
      box(page, {at.labelLeft, top + 2, at.noteLeft - at.labelLeft - 8, 17}, std::string(option.caption), false),
      note_(std::in_place, page, noteAt(at, top), std::string(option.hint))
{
}

// Leaves note_ empty. The dialog shows a fault of a field without a note on the line below the
// pages.
CheckField::CheckField(const OptionRow& option, ui::Container& page, const ui::Bounds& b)
    : OptionField(option), box(page, b, std::string(option.caption), false)
{
}

void CheckField::load(const BridgeOptions& options)
{
    // Ticked only when the writer gives exactly one value, "true"; no value at all leaves the box
    // clear.
    box.setChecked(option.field.write(options) == std::vector<std::string>{"true"});
}

std::vector<GivenOption> CheckField::given() const
{
    // A clear box leaves the option out instead of giving "false".
    return box.checked() ? givenOf({"true"}) : std::vector<GivenOption>{};
}

namespace {

// Keeps the order of the items, as the position chosen in the box is the index into items_.
std::vector<std::string> itemTexts(std::span<const ModeItem> items)
{
    std::vector<std::string> texts;
    for (const ModeItem& item : items)
        texts.emplace_back(item.text);
    return texts;
}

}  // namespace

// The first item may stand for no option, so the base is bound to the second item's. There must be
// at least two items, and the second must name an option; its needs are also those the dialog
// checks before it enables the mode.
ModeField::ModeField(std::span<const ModeItem> items, ui::Container& page, const FieldColumns& at, int top,
                     std::string_view caption, std::string_view hint)
    : OptionField(BridgeOption(*items[1].option)),
      label(page, labelAt(at, top), std::string(caption)),
      box(page, {at.fieldLeft, top, 120, FieldHeight}, itemTexts(items)),
      items_(items),
      note_(page, noteAt(at, top), std::string(hint))
{
    label.setBuddy(box);
}

void ModeField::load(const BridgeOptions& options)
{
    int chosen = 0;
    // Runs from the last item down to the second, so the lowest one whose option has values is set
    // last and wins. With Art-Net's unicast (1) and broadcast (2) both given, 2 is set first and
    // then 1. Item 0 is what remains when none has values. Every item after the first must name an
    // option, as it is read here unchecked.
    for (std::size_t i = items_.size(); i-- > 1;)
        if (!OptionValues(BridgeOption(*items_[i].option), options).empty())
            chosen = static_cast<int>(i);
    box.setSelected(chosen);
}

// Empty in two cases: nothing is selected, or the selected item stands for no option.
std::optional<OptionId> ModeField::chosenOption() const
{
    const int item = chosen();
    return item < 0 ? std::nullopt : items_[static_cast<std::size_t>(item)].option;
}

std::vector<GivenOption> ModeField::given() const
{
    const std::optional<OptionId> id = chosenOption();
    // Only an option that is a bare switch is given from here. One that takes values, such as a
    // list of addresses, gets them from its own field.
    if (!id || BridgeOption(*id).form != OptionRow::Form::Switch)
        return {};
    return {{std::string(BridgeOption(*id).name), "true"}};
}

namespace {

// "priority|htp": the values in the order the list shows them.
std::vector<std::string> choicesOf(const OptionRow& option)
{
    std::vector<std::string> choices;
    std::string_view names = option.valueName;
    // For "priority|htp" the bar is found at 8: "priority" is stored and 9 characters are dropped,
    // which leaves "htp".
    for (std::size_t bar; (bar = names.find('|')) != std::string_view::npos; names.remove_prefix(bar + 1))
        choices.emplace_back(names.substr(0, bar));
    // What follows the last bar; a value name without bars becomes the single choice.
    choices.emplace_back(names);
    return choices;
}

}  // namespace

ChoiceField::ChoiceField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top)
    : OptionField(option),
      label(page, labelAt(at, top), std::string(option.caption)),
      box(page, {at.fieldLeft, top, 120, FieldHeight}, choicesOf(option)),
      note_(page, noteAt(at, top), std::string(option.hint))
{
    label.setBuddy(box);
}

void ChoiceField::load(const BridgeOptions& options)
{
    const std::vector<std::string> values = option.field.write(options);
    const std::vector<std::string> choices = choicesOf(option);
    const auto at = values.empty() ? choices.end() : std::find(choices.begin(), choices.end(), values.front());
    // A missing value, or one not among the choices, leaves nothing selected, and given() then
    // leaves the option out.
    box.setSelected(at == choices.end() ? -1 : static_cast<int>(at - choices.begin()));
}

std::vector<GivenOption> ChoiceField::given() const
{
    return box.selected() < 0 ? std::vector<GivenOption>{} : givenOf({box.selectedText()});
}

// ---- The interface lists ---------------------------------------------------------------------

InterfaceList::InterfaceList(const OptionRow& option, ui::Container& page, int left, int top, int width, int height,
                             std::function<std::vector<sys::Ipv4Interface>()> present)
    : OptionField(option),
      label(page, {left, top + 4, width, 13}, std::string(option.caption)),
      list(page, {left, top + 22, width, height - 22 - 32},
           {{"Interface", 76}, {"Address", 84}, {"Output", width - 164}}, true),
      note_(page, {left, top + height - 26, width, 13}, std::string(option.hint)),
      present_(std::move(present))
{
    label.setBuddy(list);
}

void InterfaceList::load(const BridgeOptions& options)
{
    const std::vector<std::string> own = option.field.write(options);
    // The output's own list goes first, and the common one stands in when it is empty. Without a
    // source of interfaces the list still shows the ones the options name.
    show(present_ ? present_() : std::vector<sys::Ipv4Interface>{}, own.empty() ? options.interfaces : own);
}

void InterfaceList::show(const std::vector<sys::Ipv4Interface>& present, const std::vector<std::string>& chosen)
{
    entries_.clear();
    for (const sys::Ipv4Interface& pc : present) {
        const auto sameName = std::count_if(present.begin(), present.end(),
                                            [&](const sys::Ipv4Interface& other) { return other.name == pc.name; });
        const std::string address = netdmx::Ipv4Text(pc.address);
        // The key is what the options will call this interface: its name, or its address where
        // several entries share the name and it would not tell them apart.
        entries_.push_back({sameName > 1 ? address : pc.name, pc.name, address, true, pc.up});
    }
    std::vector<bool> checked(entries_.size(), false);
    for (const std::string& name : chosen) {
        bool found = false;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            // A name shared by several entries ticks all of them and becomes the key of each;
            // chosen() then gives it once.
            if (name == entry.key || name == entry.name || name == entry.address) {
                entry.key = name;  // as the options name it
                checked[i] = true;
                found = true;
            }
        }
        // A chosen interface that this PC lacks gets a ticked row of its own, so that applying the
        // dialog does not drop it from the options. Both vectors grow together to keep their
        // indexes equal.
        if (!found) {
            entries_.push_back({name, name, "", false, false});
            checked.push_back(true);
        }
    }
    list.setRows({});
    list.setRows(rows({}));
    // The ticks live in the list control, not in entries_, so they can be set only once the rows
    // are there.
    for (std::size_t i = 0; i < checked.size(); ++i)
        list.setChecked(static_cast<int>(i), checked[i]);
}

std::vector<std::string> InterfaceList::chosen() const
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& key = entries_[i].key;
        // Skips a key already taken, which happens when ticked entries share one.
        if (list.checked(static_cast<int>(i)) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    return keys;
}

// The rows come from the unchanged entries_, in the same number and order, so a tick read by index
// still belongs to its entry.
void InterfaceList::showStatus(const std::vector<NetworkLinkStatus>& links) { list.setRows(rows(links)); }

std::vector<ui::ListView::Row> InterfaceList::rows(const std::vector<NetworkLinkStatus>& links) const
{
    std::vector<ui::ListView::Row> out;
    for (const Entry& entry : entries_) {
        std::string state = !entry.present ? "not on this PC" : entry.up ? "" : "down";
        for (const NetworkLinkStatus& link : links) {
            // The address counts only when the link has one: an interface not on this PC has an
            // empty address and would otherwise match any link without one.
            const bool same = link.interfaceName == entry.key || link.interfaceName == entry.name ||
                              (!link.address.empty() && link.address == entry.address);
            // The link's state replaces "down" or "not on this PC"; if several links match, the
            // last one shows.
            if (same)
                state = linkState(link);
        }
        out.push_back({entry.name, entry.address, state});
    }
    return out;
}

// ---- The USB interfaces ----------------------------------------------------------------------

UsbField::UsbField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top,
                   std::function<std::vector<ListedUsbInterface>()> attached)
    : OptionField(option),
      listLabel(page, {at.labelLeft, 8, 300, 13}, "&FTDI interfaces:"),
      list(page, {at.labelLeft, 26, 820, 180},
           {{"Serial", 110}, {"Description", 220}, {"Kind", 70}, {"Universe", 70}, {"Status", 330}}),
      kindLabel(page, labelAt(at, top), std::string(option.caption)),
      kind(page, {at.fieldLeft, top, 120, FieldHeight}, usbChoiceTexts()),
      universeLabel(page, labelAt(at, top + 30), "&Universe:"),
      universe(page, {at.fieldLeft, top + 30, 60, FieldHeight}, {"1", "2"}),
      note_(page, noteAt(at, top), std::string(option.hint)),
      attached_(std::move(attached))
{
    listLabel.setBuddy(list);
    kindLabel.setBuddy(kind);
    universeLabel.setBuddy(universe);
    // Selecting a row fills the two boxes, and changing a box writes to the selected row.
    list.onChange([this] { showChosen(); });
    kind.onChange([this] { choose(); });
    universe.onChange([this] { choose(); });
}

// The interfaces attached, and those the options name whether attached or not.
void UsbField::load(const BridgeOptions& options)
{
    rows_.clear();
    // Taken first, so attached interfaces head the list and the named ones not attached follow.
    takeAttached();
    for (const UsbInterfaceSetting& setting : options.usb.interfaces) {
        auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.serial == setting.serial; });
        // The insertion may move the rows in memory, so the iterator it returns has to replace the
        // old one.
        if (row == rows_.end())
            row = rows_.insert(rows_.end(), Row{setting.serial, "", false, std::nullopt, 1});
        row->kind = setting.kind;
        // A kind that serves both universes still keeps 1 here, because showChosen() selects
        // position universe - 1 and needs a valid one.
        row->universe = TakesOneUniverse(setting.kind) ? setting.universe : 1;
    }
    showRows();
    showChosen();
}

// The interfaces given a kind, as the option's writer words them.
std::vector<GivenOption> UsbField::given() const
{
    // Rebuilds just the named interfaces and lets the option's writer word them, so the texts have
    // the form the options are written in. A kind without a single universe goes out with 0,
    // whatever its row holds.
    BridgeOptions named;
    for (const Row& row : rows_)
        if (row.kind)
            named.usb.interfaces.push_back({row.serial, *row.kind, TakesOneUniverse(*row.kind) ? row.universe : 0});
    return givenOf(option.field.write(named));
}

// Leaves the kind and universe boxes alone, unlike load(), so a refresh does not reset them while
// the user is at work.
void UsbField::refresh(const std::vector<UsbInterfaceStatus>& status)
{
    status_ = status;
    takeAttached();
    showRows();
}

void UsbField::takeAttached()
{
    const std::vector<ListedUsbInterface> attached = attached_ ? attached_() : std::vector<ListedUsbInterface>{};
    // Clears every mark, then sets it again for what is found now. Rows are only added at the end
    // and never removed here, so indexes stay valid and an unplugged interface keeps its kind,
    // universe and description.
    for (Row& row : rows_)
        row.attached = false;
    for (const ListedUsbInterface& listed : attached) {
        if (listed.serial.empty())
            continue;  // no serial: it cannot be named
        auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.serial == listed.serial; });
        if (row == rows_.end())
            row = rows_.insert(rows_.end(), Row{listed.serial, "", false, std::nullopt, 1});
        row->attached = true;
        row->description = listed.description;
    }
}

void UsbField::showRows()
{
    std::vector<ui::ListView::Row> shown;
    for (const Row& row : rows_) {
        std::string state = row.attached ? "attached" : "not attached";
        if (row.kind) {
            // The reported state takes the place of "attached" only for an interface with a kind
            // that the status lists by serial.
            const auto named = std::find_if(status_.begin(), status_.end(),
                                            [&](const UsbInterfaceStatus& s) { return s.serial == row.serial; });
            if (named != status_.end())
                state = named->open ? "open" : "missing" + (named->lastError.empty() ? "" : ": " + named->lastError);
        } else {
            state += ", not used";
        }
        const std::string universeText = !row.kind                     ? ""
                                         : !TakesOneUniverse(*row.kind) ? "1 and 2"
                                                                        : std::to_string(row.universe);
        const std::string description = row.attached || !row.description.empty() ? row.description : "(not attached)";
        shown.push_back({row.serial, description, row.kind ? std::string(UsbKindName(*row.kind)) : "not used",
                         universeText, state});
    }
    list.setRows(shown);
}

void UsbField::showChosen()
{
    const int chosen = list.selected();
    // Keeps choose() from acting if setting the boxes runs their handlers. Setting the kind would
    // otherwise store the universe still showing from the row selected before, and the line that
    // sets the universe would then read that wrong number.
    showing_ = true;
    if (chosen >= 0) {
        const Row& row = rows_[static_cast<std::size_t>(chosen)];
        // The search expects to find the kind: any kind a row can hold must stand in UsbChoices,
        // or the position lands past the last choice.
        const auto choice = std::find(UsbChoices.begin(), UsbChoices.end(), row.kind);
        kind.setSelected(static_cast<int>(choice - UsbChoices.begin()));
        universe.setSelected(row.universe - 1);
    } else {
        kind.setSelected(-1);
        universe.setSelected(-1);
    }
    showing_ = false;
    enableChosen();
    if (onChange_)
        onChange_();
}

// The kind can be set once a row is selected, the universe only when that row's kind takes a
// single one.
void UsbField::enableChosen()
{
    const int chosen = list.selected();
    const Row* row = chosen >= 0 ? &rows_[static_cast<std::size_t>(chosen)] : nullptr;
    kind.setEnabled(row != nullptr);
    universe.setEnabled(row && row->kind && TakesOneUniverse(*row->kind));
}

void UsbField::choose()
{
    const int chosen = list.selected();
    if (showing_ || chosen < 0)
        return;
    Row& row = rows_[static_cast<std::size_t>(chosen)];
    const int choice = kind.selected();
    // Position 0 is "not used" and holds no kind, the same as no selection.
    row.kind = choice < 0 ? std::nullopt : UsbChoices[static_cast<std::size_t>(choice)];
    // Without this an empty box (-1) would store universe 0. Position 0 is universe 1 and position
    // 1 is universe 2.
    if (universe.selected() < 0)
        universe.setSelected(0);
    row.universe = universe.selected() + 1;
    showRows();
    enableChosen();
    if (onChange_)
        onChange_();
}

// ---- Status ----------------------------------------------------------------------------------

StatusLine::StatusLine(ui::Container& page, int left, int top)
    : light(page, {left, top + 1, 11, 11}), text(page, {left + 17, top, 480, 13}, "")
{
    light.setBrushColor(Off);
}

// The worst state of the links gives the light; the line tells each link.
void StatusLine::show(const std::vector<NetworkLinkStatus>& links, bool known)
{
    // An unknown status shows no text, while a known one without links reads "Off".
    if (!known) {
        light.setBrushColor(Off);
        text.setCaption("");
        return;
    }
    if (links.empty()) {
        light.setBrushColor(Off);
        text.setCaption("Off");
        return;
    }
    bool failing = false;
    bool waiting = false;
    std::vector<std::string> parts;
    for (const NetworkLinkStatus& link : links) {
        failing = failing || link.state == NetworkLinkStatus::State::Failing;
        // True for a failing link as well, so the light has to test failing first. One link
        // sending and one held give Amber; a failing one beside them gives Red.
        waiting = waiting || link.state != NetworkLinkStatus::State::Sending;
        switch (link.state) {
        case NetworkLinkStatus::State::Sending:
            parts.push_back("sending on " + linkName(link) + ", " + perSecond(link.packetsPerSecond));
            break;
        case NetworkLinkStatus::State::FirstFrame:
            parts.push_back("ready on " + linkName(link) + ", waiting for the show player's first frame");
            break;
        case NetworkLinkStatus::State::Held:
            parts.push_back("ready on " + linkName(link) + ", held: no frame from the show player");
            break;
        case NetworkLinkStatus::State::Waiting:
            parts.push_back("waiting for " + linkName(link));
            break;
        case NetworkLinkStatus::State::Failing:
            parts.push_back("failing on " + linkName(link) + ": " + link.lastError);
            break;
        }
    }
    std::string line = joined(parts, "; ");
    // There is at least one link here and each state adds a text, so the line has a first
    // character: "sending on ..." becomes "Sending on ...". The cast is needed because toupper is
    // undefined for negative values of char.
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    light.setBrushColor(failing ? Red : waiting ? Amber : Green);
    text.setCaption(line);
}
