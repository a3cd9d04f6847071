// The fields of the Outputs dialog, each bound to the row of the option it sets: it takes its
// caption and its hint from the row, shows the option's setting with the row's writer, and gives
// the option's values as a command line gives them, which the row's reader and the command
// line's checks then read. A refusal shows in red in the field's note. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commandLine.h"
#include "app/outputsStatus.h"
#include "output/usbKind.h"
#include "platform/sys/networkInterfaces.h"
#include "platform/ui/ui.h"

// Where a page's fields go: labels, fields and the notes beside them in columns.
struct FieldColumns {
    int labelLeft;
    int labelWidth;
    int fieldLeft;
    int noteLeft;
    int noteWidth;
};

// Beside a field: what it takes (grey), or in red the line that refused its value.
struct FieldNote {
    FieldNote(ui::Container& page, const ui::Bounds& b, std::string hint);
    void showHint();
    void showFault(const std::string& line);
    bool faulted() const { return faulted_; }

    ui::Label label;

private:
    std::string hint_;
    bool faulted_ = false;
};

// A field bound to an option's row.
class OptionField {
public:
    explicit OptionField(const OptionRow& option) : option(option) {}
    virtual ~OptionField() = default;
    OptionField(const OptionField&) = delete;
    OptionField& operator=(const OptionField&) = delete;

    // Shows the option's setting in `options`.
    virtual void load(const BridgeOptions& options) = 0;
    // The option values that the field gives, as a command line would give them.
    virtual std::vector<GivenOption> given() const = 0;
    // Enables or greys its controls (a disabled field gives nothing: the dialog leaves it out).
    virtual void setEnabled(bool on);
    // Its controls in the order Tab goes through them; the first takes the focus for a refusal.
    virtual std::vector<ui::Control*> controls() = 0;
    // Where a refusal of its values shows; nothing for a field without a note.
    virtual FieldNote* note() { return nullptr; }

    const OptionRow& option;

protected:
    std::vector<GivenOption> givenOf(const std::vector<std::string>& values) const;
};

// Text on a line: one value, or a list of addresses separated by commas, semicolons or spaces.
// Of an option shown in several fields, each field shows the values that begin with its `prefix`
// ("1:" of --sacn-channels), without it.
class EditField : public OptionField {
public:
    EditField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top, int width,
              std::string_view caption, std::string_view prefix);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    std::vector<ui::Control*> controls() override { return {&edit}; }
    FieldNote* note() override { return &note_; }

    ui::Label label;
    ui::Edit edit;

private:
    FieldNote note_;
    std::string prefix_;
};

// The numbers of universe 1 and 2, in two fields.
class PairField : public OptionField {
public:
    PairField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    std::vector<ui::Control*> controls() override { return {&first, &second}; }
    FieldNote* note() override { return &note_; }

    ui::Label label;
    ui::Edit first;
    ui::Label between;
    ui::Edit second;

private:
    FieldNote note_;
};

// A switch, with its note beside it; an output's own switch heads its page, and an input's stands
// in the label column of the field it switches on: both without a note.
class CheckField : public OptionField {
public:
    CheckField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top);
    CheckField(const OptionRow& option, ui::Container& page, const ui::Bounds& b);  // without a note
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    std::vector<ui::Control*> controls() override { return {&box}; }
    FieldNote* note() override { return note_ ? &*note_ : nullptr; }

    ui::CheckBox box;

private:
    std::optional<FieldNote> note_;
};

// How an output sends, as a choice between options: the first item is the output's own way (no
// option), each other one is chosen where its option has values. An item whose option is a
// switch gives it; the other options' fields take part only while their item is chosen.
struct ModeItem {
    std::string_view text;
    std::optional<OptionId> option;
};

class ModeField : public OptionField {
public:
    // Bound to the option of its second item, whose output it needs.
    ModeField(std::span<const ModeItem> items, ui::Container& page, const FieldColumns& at, int top,
              std::string_view caption, std::string_view hint);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    std::vector<ui::Control*> controls() override { return {&box}; }
    FieldNote* note() override { return &note_; }
    // The item chosen, and the option it leads to.
    int chosen() const { return box.selected(); }
    std::optional<OptionId> chosenOption() const;
    std::string chosenText() const { return box.selectedText(); }

    ui::Label label;
    ui::ComboBox box;

private:
    std::span<const ModeItem> items_;
    FieldNote note_;
};

// One of the values that its option's value name lists ("priority|htp" of --merge).
class ChoiceField : public OptionField {
public:
    ChoiceField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    std::vector<ui::Control*> controls() override { return {&box}; }
    FieldNote* note() override { return &note_; }

    ui::Label label;
    ui::ComboBox box;

private:
    FieldNote note_;
};

// This PC's network interfaces, those of an output checked; interfaces that the options name but
// this PC lacks are listed as well, checked. Where the output's own option names none, it shows
// those of --interface; which of the two the checked ones give is the dialog's choice, as it
// sees every output's list.
class InterfaceList : public OptionField {
public:
    InterfaceList(const OptionRow& option, ui::Container& page, int left, int top, int width, int height,
                  std::function<std::vector<sys::Ipv4Interface>()> present);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override { return givenOf(chosen()); }
    std::vector<ui::Control*> controls() override { return {&list}; }
    FieldNote* note() override { return &note_; }
    std::vector<std::string> chosen() const;  // as the options name them, in the list's order
    void showStatus(const std::vector<NetworkLinkStatus>& links);

    ui::Label label;
    ui::ListView list;

private:
    struct Entry {
        std::string key;  // how the options name it: by name, by address where a name has several
        std::string name;
        std::string address;
        bool present = false;
        bool up = false;
    };
    // Rows of `present` and of the names in `chosen` (names or addresses), those checked.
    void show(const std::vector<sys::Ipv4Interface>& present, const std::vector<std::string>& chosen);
    std::vector<ui::ListView::Row> rows(const std::vector<NetworkLinkStatus>& links) const;

    FieldNote note_;
    std::function<std::vector<sys::Ipv4Interface>()> present_;
    std::vector<Entry> entries_;
};

// The FTDI interfaces attached, and those named that are not, each with its kind and universe:
// the kind and universe of the one selected below the list. Rows come and stay while the dialog
// is open, in the order first seen, so that the row selected stays the same interface while
// others are plugged in and out.
class UsbField : public OptionField {
public:
    // `attached` gives the interfaces attached, as last found.
    UsbField(const OptionRow& option, ui::Container& page, const FieldColumns& at, int top,
             std::function<std::vector<ListedUsbInterface>()> attached);
    void load(const BridgeOptions& options) override;
    std::vector<GivenOption> given() const override;
    void setEnabled(bool) override { enableChosen(); }
    std::vector<ui::Control*> controls() override { return {&list, &kind, &universe}; }
    FieldNote* note() override { return &note_; }
    // The interfaces attached now, and what the interfaces named say of themselves.
    void refresh(const std::vector<UsbInterfaceStatus>& status);
    // Raised when an interface is given another kind or universe.
    void onChange(std::function<void()> handler) { onChange_ = std::move(handler); }

    ui::Label listLabel;
    ui::ListView list;  // serial, description, kind, universe, status
    ui::Label kindLabel;
    ui::ComboBox kind;  // of the interface selected
    ui::Label universeLabel;
    ui::ComboBox universe;

private:
    struct Row {
        std::string serial;
        std::string description;
        bool attached = false;
        std::optional<UsbKind> kind;  // nothing: not used
        int universe = 1;
    };
    void takeAttached();
    void showRows();
    void showChosen();
    void enableChosen();
    void choose();

    FieldNote note_;
    std::function<std::vector<ListedUsbInterface>()> attached_;
    std::vector<Row> rows_;
    std::vector<UsbInterfaceStatus> status_;
    bool showing_ = false;  // the kind and universe of the row selected are being shown
    std::function<void()> onChange_;
};

// Whether an output sends, waits for its interface or fails: a coloured light and a line.
struct StatusLine {
    StatusLine(ui::Container& page, int left, int top);
    void show(const std::vector<NetworkLinkStatus>& links, bool known);
    ui::Shape light;
    ui::Label text;
};
