// The Outputs dialog: the network DMX outputs (sACN, Art-Net) and the USB DMX interfaces named by
// serial number, set up with the options of the command line and watched while they run. Each
// field is bound to the row of its option (outputsDialogFields.h) by a row of the dialog's own,
// which says where it goes; its values are checked by the command line's own readers and checks,
// a refusal shows its message beside the field at fault, and what passes goes to the owner's
// handler. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/consolesList.h"
#include "app/outputsDialogFields.h"
#include "app/outputsStatus.h"
#include "app/showPlayersList.h"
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
    std::function<std::vector<ListedShowPlayer>()> showPlayers;          // once a second
};

// The places of the dialog's fields: its pages, in the order of their tabs, and the line below them.
enum class OutputsPage { Usb, Sacn, Artnet, StatusPage, Sources, Below };

// Where to open the status page that runs (--http), and its token, below its fields: read-only,
// so that they can be copied.
struct StatusPageLines {
    StatusPageLines(ui::Container& page, const FieldColumns& at, int top);
    void show(const StatusPageInfo& info);
    ui::Label openLabel;
    ui::Edit url;
    ui::Label tokenLabel;
    ui::Edit token;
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

    // The fields of an option; of one shown in several fields, the `nth` of them.
    OptionField& field(OptionId option, int nth = 0);
    ui::Edit& edit(OptionId option, int nth = 0) { return as<EditField>(option, nth).edit; }
    PairField& pair(OptionId option) { return as<PairField>(option); }
    ChoiceField& choice(OptionId option) { return as<ChoiceField>(option); }
    ui::CheckBox& check(OptionId option) { return as<CheckField>(option).box; }
    InterfaceList& interfaces(OptionId option) { return as<InterfaceList>(option); }
    UsbField& usb() { return as<UsbField>(OptionId::Usb); }
    FieldNote& note(OptionId option, int nth = 0) { return *field(option, nth).note(); }
    // The choice of how the output of `page` sends.
    ModeField& mode(OutputsPage page);
    StatusLine& status(OutputsPage page);

    ui::TabControl tabs;
    ui::Button ok;
    ui::Button cancel;
    ui::Button apply;
    std::unique_ptr<ui::Label> nodesLabel;
    std::unique_ptr<ui::ListView> nodes;  // name, long name, address, Port-Addresses
    std::unique_ptr<ui::Label> firstInterface;
    std::unique_ptr<StatusPageLines> statusPage;
    std::unique_ptr<ShowPlayersList> showPlayers;  // on the Sources page, beside their options
    std::unique_ptr<ConsolesList> consoles;        // below it, beside the merge's options

private:
    // A field in its place.
    struct Placed {
        std::unique_ptr<OptionField> field;
        OutputsPage page;
        bool mode;       // its page's mode, which chooses between options
        bool decides;    // an output's or an input's switch, or the USB interfaces: what the others need
        unsigned modes;  // the items of its page's mode in which it takes part; 0: in all
        bool (*needs)(const BridgeOptions&);  // beyond its option's own; may be null
    };
    // One option value of the fields, and the field that gave it.
    struct FieldValue {
        GivenOption option;
        const Placed* field;
    };

    template <typename Field>
    Field& as(OptionId option, int nth = 0)
    {
        return dynamic_cast<Field&>(field(option, nth));
    }
    ui::Container& container(OutputsPage page);
    ModeField* modeOf(OutputsPage page);
    BridgeOptions switchedOn();
    bool takesPart(const Placed& placed, const BridgeOptions& on);
    bool applyFields();  // true when the handler has had them
    std::vector<FieldValue> fieldValues();
    void showFault(const std::string& line, const Placed* at);
    void showFault(const OptionFault& fault, const std::vector<FieldValue>& values);
    void clearFaults();
    void enableFields();

    OutputsDialogSources sources_;
    std::function<void(const BridgeOptions&)> onApply_;
    std::vector<Placed> fields_;  // in the order of the pages and, on each, of Tab
    std::unique_ptr<StatusLine> sacnStatus_;
    std::unique_ptr<StatusLine> artnetStatus_;
    bool perOutputInterfaces_ = false;  // the options opened with gave each output its own list
    std::vector<std::string> openedInterfaces_;  // the --interface of the options opened with
    ui::Timer refreshTimer_{1000};
};
