// The Outputs dialog: the network DMX outputs (sACN, Art-Net) and the USB DMX interfaces named by
// serial number, set up with the options of the command line and watched while they run. Its
// fields become option values as a command line gives them, checked by the command line's own
// readers and checks; a refusal shows its message beside the field at fault, and what passes goes
// to the owner's handler. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/outputsStatus.h"
#include "output/usbKind.h"
#include "platform/sys/networkInterfaces.h"
#include "platform/ui/ui.h"

// Where the status page is to be opened, and its token; empty while it does not run.
struct StatusPageInfo {
    std::string url;
    std::string token;
};

// What the owner knows that the dialog shows. Each is called on the GUI thread and returns at
// once: slow work, such as listing the FTDI interfaces, is the owner's, elsewhere. Any may be empty.
struct OutputsDialogSources {
    std::function<std::vector<sys::Ipv4Interface>()> networkInterfaces;  // when the dialog opens
    std::function<std::vector<ListedUsbInterface>()> attachedUsb;        // as last found; once a second
    std::function<OutputsStatus()> status;                               // once a second
    std::function<StatusPageInfo()> statusPage;                          // once a second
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

// A line of a page: the field's label, the field, its note.
struct EditRow {
    EditRow(ui::Container& page, int top, const std::string& caption, int width, const std::string& hint);
    ui::Label label;
    ui::Edit edit;
    FieldNote note;
};

// The numbers of universe 1 and 2, in two fields.
struct PairRow {
    PairRow(ui::Container& page, int top, const std::string& caption, const std::string& hint);
    ui::Label label;
    ui::Edit first;
    ui::Label between;
    ui::Edit second;
    FieldNote note;
};

struct ChoiceRow {
    ChoiceRow(ui::Container& page, int top, const std::string& caption, const std::vector<std::string>& items,
              const std::string& hint);
    ui::Label label;
    ui::ComboBox box;
    FieldNote note;
};

struct CheckRow {
    CheckRow(ui::Container& page, int top, const std::string& caption, const std::string& hint);
    ui::CheckBox box;
    FieldNote note;
};

// Whether an output sends, waits for its interface or fails: a coloured light and a line.
struct StatusLine {
    StatusLine(ui::Container& page, int left, int top);
    void show(const std::vector<NetworkLinkStatus>& links, bool known);
    ui::Shape light;
    ui::Label text;
};

// This PC's network interfaces, those of an output checked; interfaces that the options name but
// this PC lacks are listed as well, checked.
struct InterfaceList {
    InterfaceList(ui::Container& page, int left, int top, int width, int height);
    // Rows of `present` and of the names in `chosen` (names or addresses), those checked.
    void load(const std::vector<sys::Ipv4Interface>& present, const std::vector<std::string>& chosen);
    std::vector<std::string> chosen() const;  // as the options name them, in the list's order
    void showStatus(const std::vector<NetworkLinkStatus>& links);

    ui::Label label;
    ui::ListView list;
    FieldNote note;

private:
    struct Entry {
        std::string key;  // how the options name it: by name, by address where a name has several
        std::string name;
        std::string address;
        bool present = false;
        bool up = false;
    };
    std::vector<Entry> entries_;
    std::vector<ui::ListView::Row> rows(const std::vector<NetworkLinkStatus>& links) const;
};

struct UsbPage {
    explicit UsbPage(ui::TabPage& page);
    ui::Label listLabel;
    ui::ListView list;  // serial, description, kind, universe, status
    ChoiceRow kind;     // of the interface selected
    ui::Label universeLabel;
    ui::ComboBox universe;
    EditRow rate;
    ui::Label firstInterface;
};

struct SacnPage {
    explicit SacnPage(ui::TabPage& page);
    ui::CheckBox on;
    StatusLine status;
    PairRow universes;
    EditRow priority;
    ChoiceRow mode;  // multicast, unicast
    EditRow unicast;
    EditRow ttl;
    EditRow sync;
    EditRow channels1;
    EditRow channels2;
    EditRow cid;
    CheckRow preview;
    InterfaceList interfaces;
};

struct ArtnetPage {
    explicit ArtnetPage(ui::TabPage& page);
    ui::CheckBox on;
    StatusLine status;
    PairRow universes;
    ChoiceRow mode;  // discovery, unicast, broadcast
    EditRow unicast;
    CheckRow sendOnly;
    CheckRow sync;
    InterfaceList interfaces;
    ui::Label nodesLabel;
    ui::ListView nodes;  // name, long name, address, Port-Addresses
};

// The status page (--http): where it listens, its token's file, and where to open it.
struct HttpPage {
    explicit HttpPage(ui::TabPage& page);
    void show(const StatusPageInfo& info);
    EditRow address;
    EditRow tokenFile;
    ui::Label openLabel;
    ui::Edit url;    // read-only, so that it can be copied
    ui::Label tokenLabel;
    ui::Edit token;  // likewise
};

class OutputsDialog : public ui::Dialog {
public:
    OutputsDialog(ui::Form& owner, OutputsDialogSources sources);

    // Shows the dialog with its fields from `options`; only brings it to the front when it is open.
    void open(const BridgeOptions& options);
    // The fields from `options`, and the lists as the sources give them now.
    void load(const BridgeOptions& options);
    // Called by OK and Apply with the options that the fields give, once every check has passed.
    void onApply(std::function<void(const BridgeOptions&)> handler);
    // The status and the attached USB interfaces read again; the dialog's timer does it once a
    // second while the dialog is shown.
    void refresh();

    ui::TabControl tabs;
    UsbPage usb;
    SacnPage sacn;
    ArtnetPage artnet;
    HttpPage http;
    ui::Label holdLabel;
    ui::Edit hold;
    FieldNote holdNote;
    ui::Button ok;
    ui::Button cancel;
    ui::Button apply;

private:
    // One option value of the fields, with where a refusal of it is shown.
    struct FieldValue {
        GivenOption option;
        FieldNote* note;
        ui::Control* field;
        int page;  // of the tab control; -1 for the line below it
    };
    struct UsbRow {
        std::string serial;
        std::string description;
        bool attached = false;
        std::optional<UsbKind> kind;  // nothing: not used
        int universe = 1;
    };

    bool applyFields();  // true when the handler has had them
    std::vector<FieldValue> fieldValues();
    void showFault(const OptionFault& fault, const std::vector<FieldValue>& values);
    void clearFaults();
    void enableFields();
    void showUsbRows();
    void showChosenUsbRow();
    void chooseUsbKind();
    void takeAttachedUsb();
    std::vector<FieldNote*> notes();

    OutputsDialogSources sources_;
    std::function<void(const BridgeOptions&)> onApply_;
    std::vector<UsbRow> usbRows_;
    OutputsStatus status_;
    bool statusKnown_ = false;
    bool showingUsbRow_ = false;  // the kind and universe of the row chosen are being shown
    bool perOutputInterfaces_ = false;  // the options opened with gave each output its own list
    ui::Timer refreshTimer_{1000};
};
