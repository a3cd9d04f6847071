#include "app/outputsDialog.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>

namespace {

// The columns of the pages, and of the line below them.
constexpr FieldColumns PageColumns{8, 118, 128, 330, 240};
constexpr FieldColumns BelowColumns{8, 80, 88, 146, 440};
constexpr int ListLeft = 580;  // the interface lists, right of the fields
constexpr int ListWidth = 248;
constexpr int RowStep = 30;

enum class FieldKind {
    Heading,     // the output's own switch, at the top of its page
    Switch,      // an input's switch, in the label column of the next row's field, on its line
    Check,       // a switch with its note
    Edit,
    Pair,        // universe 1 and 2
    Mode,        // how the output sends: a choice between options
    Choice,      // one of the values of its option
    Interfaces,  // this PC's interfaces, right of the fields
    Usb,         // the FTDI interfaces, with the kind and universe of the one selected
};

// One field of the dialog: where it goes and which option's row it is bound to. A page's fields
// go below each other in the order of the table, which is also the order of Tab.
struct DialogRow {
    OutputsPage page;
    FieldKind kind;
    OptionId option{};              // the option it sets; a mode's items name theirs
    int size = 0;                   // an edit's width, an interface list's height
    std::string_view caption{};     // in place of the option's: one of an option's fields, a mode
    std::string_view hint{};        // a mode's
    std::string_view prefix{};      // an edit's: the start of the values it shows ("1:")
    std::span<const ModeItem> items{};  // a mode's
    unsigned modes = 0;             // the items of its page's mode in which it takes part; 0: all
    bool (*needs)(const BridgeOptions& on) = nullptr;  // beyond its option's own
};

constexpr unsigned item(int index) { return 1u << index; }

constexpr ModeItem SacnModes[] = {{"multicast", std::nullopt}, {"unicast", OptionId::SacnUnicast}};
constexpr ModeItem ArtnetModes[] = {
    {"discovery", std::nullopt}, {"unicast", OptionId::ArtnetUnicast}, {"broadcast", OptionId::ArtnetBroadcast}};

bool openNamed(const BridgeOptions& on)
{
    return std::any_of(on.usb.interfaces.begin(), on.usb.interfaces.end(),
                       [](const UsbInterfaceSetting& usb) { return usb.kind == UsbKind::Open; });
}

using Page = OutputsPage;
using Kind = FieldKind;

constexpr DialogRow Rows[] = {
    {.page = Page::Usb, .kind = Kind::Usb, .option = OptionId::Usb},
    {.page = Page::Usb, .kind = Kind::Edit, .option = OptionId::UsbRate, .size = 50, .needs = openNamed},

    {.page = Page::Sacn, .kind = Kind::Heading, .option = OptionId::Sacn},
    {.page = Page::Sacn, .kind = Kind::Pair, .option = OptionId::SacnUniverses},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnPriority, .size = 50},
    {.page = Page::Sacn, .kind = Kind::Mode, .caption = "&Mode:",
     .hint = "multicast to every receiver, or unicast to the addresses below", .items = SacnModes},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnUnicast, .size = 190, .modes = item(1)},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnTtl, .size = 50, .modes = item(0)},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnSync, .size = 60},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnChannels, .size = 190,
     .caption = "Channels of universe &1:", .prefix = "1:"},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnChannels, .size = 190,
     .caption = "Channels of universe &2:", .prefix = "2:"},
    {.page = Page::Sacn, .kind = Kind::Edit, .option = OptionId::SacnCid, .size = 190},
    {.page = Page::Sacn, .kind = Kind::Check, .option = OptionId::SacnPreview},
    {.page = Page::Sacn, .kind = Kind::Interfaces, .option = OptionId::SacnInterface, .size = 296},

    {.page = Page::Artnet, .kind = Kind::Heading, .option = OptionId::Artnet},
    {.page = Page::Artnet, .kind = Kind::Pair, .option = OptionId::ArtnetUniverses},
    {.page = Page::Artnet, .kind = Kind::Mode, .caption = "&Mode:",
     .hint = "to the nodes that answer its polls, to the addresses below, or to the interface's broadcast address",
     .items = ArtnetModes},
    {.page = Page::Artnet, .kind = Kind::Edit, .option = OptionId::ArtnetUnicast, .size = 190, .modes = item(1)},
    {.page = Page::Artnet, .kind = Kind::Check, .option = OptionId::ArtnetSendOnly, .modes = item(1) | item(2)},
    {.page = Page::Artnet, .kind = Kind::Check, .option = OptionId::ArtnetSync},
    {.page = Page::Artnet, .kind = Kind::Interfaces, .option = OptionId::ArtnetInterface, .size = 150},

    {.page = Page::StatusPage, .kind = Kind::Edit, .option = OptionId::Http, .size = 190},
    {.page = Page::StatusPage, .kind = Kind::Edit, .option = OptionId::HttpTokenFile, .size = 190},

    // The show players' part of the Sources page: its options, with their list beside them.
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::Allow, .size = 190},
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::Main, .size = 110},
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::Backup, .size = 110},
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::Failover, .size = 50},
    // The consoles' part below it: the merge's options, with the consoles' list beside them.
    {.page = Page::Sources, .kind = Kind::Switch, .option = OptionId::SacnInput},
    {.page = Page::Sources, .kind = Kind::Pair, .option = OptionId::SacnInputUniverses},
    {.page = Page::Sources, .kind = Kind::Switch, .option = OptionId::ArtnetInput},
    {.page = Page::Sources, .kind = Kind::Pair, .option = OptionId::ArtnetInputUniverses},
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::ArtnetInputPriority, .size = 50},
    {.page = Page::Sources, .kind = Kind::Choice, .option = OptionId::Merge},
    {.page = Page::Sources, .kind = Kind::Edit, .option = OptionId::ShowPriority, .size = 50},

    {.page = Page::Below, .kind = Kind::Edit, .option = OptionId::NetworkHold, .size = 50},
};

// The rows of the show players' part, at the top of the Sources page: their list stands beside
// them, and the consoles' part goes below, with its list beside it to the page's foot.
constexpr int ShowPlayerRows = 4;
constexpr int PageFoot = 328;

// Where the first row of each place goes.
int firstTop(OutputsPage page)
{
    switch (page) {
    case Page::Usb:
        return 218;  // below the list of interfaces
    case Page::StatusPage:
    case Page::Sources:
        return 8;
    case Page::Below:
        return 386;
    case Page::Sacn:
    case Page::Artnet:
        break;
    }
    return 36;  // below the output's switch
}

// The field of `row` on `page` at `top`, which moves below it.
std::unique_ptr<OptionField> makeField(const DialogRow& row, ui::Container& page, int& top,
                                       const OutputsDialogSources& sources)
{
    const FieldColumns& at = row.page == Page::Below ? BelowColumns : PageColumns;
    const OptionRow& option = BridgeOption(row.option);
    const int rowTop = top;
    switch (row.kind) {
    case Kind::Heading:
        return std::make_unique<CheckField>(option, page, ui::Bounds{at.labelLeft, 8, 300, 17});
    case Kind::Switch:
        return std::make_unique<CheckField>(option, page, ui::Bounds{at.labelLeft, rowTop + 2, at.labelWidth, 17});
    case Kind::Interfaces:
        return std::make_unique<InterfaceList>(option, page, ListLeft, firstTop(row.page), ListWidth, row.size,
                                               sources.networkInterfaces);
    case Kind::Check:
        top += RowStep;
        return std::make_unique<CheckField>(option, page, at, rowTop);
    case Kind::Edit:
        top += RowStep;
        return std::make_unique<EditField>(option, page, at, rowTop, row.size, row.caption, row.prefix);
    case Kind::Pair:
        top += RowStep;
        return std::make_unique<PairField>(option, page, at, rowTop);
    case Kind::Mode:
        top += RowStep;
        return std::make_unique<ModeField>(row.items, page, at, rowTop, row.caption, row.hint);
    case Kind::Choice:
        top += RowStep;
        return std::make_unique<ChoiceField>(option, page, at, rowTop);
    case Kind::Usb:
        top += 2 * RowStep;  // the kind, then the universe
        return std::make_unique<UsbField>(option, page, at, rowTop, sources.attachedUsb);
    }
    return nullptr;
}

}  // namespace

OutputsDialog::OutputsDialog(ui::Form& owner, OutputsDialogSources sources)
    : ui::Dialog(owner),
      tabs(*this, {8, 8, 844, 368}),
      ok(*this, {611, 386, 75, 23}, "OK"),
      cancel(*this, {694, 386, 75, 23}, "Cancel"),
      apply(*this, {777, 386, 75, 23}, "&Apply"),
      sources_(std::move(sources))
{
    setCaption("Outputs");
    setClientSize(860, 420);
    for (const char* caption : {"USB", "sACN", "Art-Net", "Status page", "Sources"})
        tabs.addPage(caption);

    int tops[] = {firstTop(Page::Usb),        firstTop(Page::Sacn),    firstTop(Page::Artnet),
                  firstTop(Page::StatusPage), firstTop(Page::Sources), firstTop(Page::Below)};
    for (const DialogRow& row : Rows) {
        std::unique_ptr<OptionField> field =
            makeField(row, container(row.page), tops[static_cast<int>(row.page)], sources_);
        if (auto* box = dynamic_cast<CheckField*>(field.get()))
            box->box.onClick([this] { enableFields(); });
        if (auto* mode = dynamic_cast<ModeField*>(field.get()))
            mode->box.onChange([this] { enableFields(); });
        if (auto* usb = dynamic_cast<UsbField*>(field.get()))
            usb->onChange([this] { enableFields(); });
        fields_.push_back({std::move(field), row.page, row.kind == Kind::Mode,
                           row.kind == Kind::Heading || row.kind == Kind::Switch || row.kind == Kind::Usb, row.modes,
                           row.needs});
    }

    // What the pages show beside and below their fields.
    sacnStatus_ = std::make_unique<StatusLine>(container(Page::Sacn), PageColumns.noteLeft, 10);
    artnetStatus_ = std::make_unique<StatusLine>(container(Page::Artnet), PageColumns.noteLeft, 10);
    const int belowArtnet = tops[static_cast<int>(Page::Artnet)];
    nodesLabel = std::make_unique<ui::Label>(container(Page::Artnet), ui::Bounds{8, belowArtnet + 10, 300, 13},
                                             "Nodes &found:");
    const std::vector<ui::ListView::Column> nodeColumns = {
        {"Name", 140}, {"Long name", 260}, {"Address", 110}, {"Port-Addresses", 200}};
    nodes = std::make_unique<ui::ListView>(container(Page::Artnet), ui::Bounds{8, belowArtnet + 28, 820, 118},
                                           nodeColumns);
    nodesLabel->setBuddy(*nodes);
    firstInterface = std::make_unique<ui::Label>(
        container(Page::Usb), ui::Bounds{8, tops[static_cast<int>(Page::Usb)] + 4, 820, 13},
        "With no interface given a kind, the first FTDI interface gets the bridge's own stream of both universes, as "
        "always.");
    statusPage = std::make_unique<StatusPageLines>(container(Page::StatusPage), PageColumns,
                                                   tops[static_cast<int>(Page::StatusPage)] + RowStep);
    const int consolesTop = firstTop(Page::Sources) + ShowPlayerRows * RowStep;
    showPlayers = std::make_unique<ShowPlayersList>(
        container(Page::Sources),
        ui::Bounds{ListLeft, firstTop(Page::Sources), ListWidth, ShowPlayerRows * RowStep - 8});
    consoles = std::make_unique<ConsolesList>(container(Page::Sources),
                                              ui::Bounds{ListLeft, consolesTop, ListWidth, PageFoot - consolesTop});

    std::vector<ui::Control*> order{&tabs};
    for (const Page page : {Page::Usb, Page::Sacn, Page::Artnet, Page::StatusPage, Page::Sources, Page::Below}) {
        for (const Placed& placed : fields_)
            if (placed.page == page)
                for (ui::Control* control : placed.field->controls())
                    order.push_back(control);
        if (page == Page::Artnet)
            order.push_back(nodes.get());
        if (page == Page::StatusPage)
            order.insert(order.end(), {&statusPage->url, &statusPage->token});
        if (page == Page::Sources)
            order.insert(order.end(), {&showPlayers->list, &consoles->list});
    }
    order.insert(order.end(), {&ok, &cancel, &apply});
    setTabOrder(order);
    setDefaultButton(ok);
    setCancelButton(cancel);

    ok.onClick([this] {
        if (applyFields())
            close();
    });
    cancel.onClick([this] { close(); });
    apply.onClick([this] { applyFields(); });
    refreshTimer_.onTimer([this] {
        if (shown())
            refresh();
    });
    load(BridgeOptions{});
}

StatusPageLines::StatusPageLines(ui::Container& page, const FieldColumns& at, int top)
    : openLabel(page, {at.labelLeft, top + 4, at.labelWidth, 13}, "Open:"),
      url(page, {at.fieldLeft, top, 440, 21}, ""),
      tokenLabel(page, {at.labelLeft, top + 4 + RowStep, at.labelWidth, 13}, "Token:"),
      token(page, {at.fieldLeft, top + RowStep, 440, 21}, "")
{
    openLabel.setBuddy(url);
    tokenLabel.setBuddy(token);
    url.setReadOnly(true);
    token.setReadOnly(true);
}

void StatusPageLines::show(const StatusPageInfo& info)
{
    url.setText(info.url.empty() ? "not running" : info.url);
    token.setText(info.token);
}

ui::Container& OutputsDialog::container(OutputsPage page)
{
    return page == Page::Below ? static_cast<ui::Container&>(*this) : tabs.page(static_cast<int>(page));
}

OptionField& OutputsDialog::field(OptionId option, int nth)
{
    for (const Placed& placed : fields_)
        if (!placed.mode && placed.field->option.id == option && nth-- == 0)
            return *placed.field;
    throw std::out_of_range("the Outputs dialog has no such field");
}

ModeField* OutputsDialog::modeOf(OutputsPage page)
{
    for (const Placed& placed : fields_)
        if (placed.mode && placed.page == page)
            return static_cast<ModeField*>(placed.field.get());
    return nullptr;
}

ModeField& OutputsDialog::mode(OutputsPage page) { return *modeOf(page); }

StatusLine& OutputsDialog::status(OutputsPage page) { return page == Page::Sacn ? *sacnStatus_ : *artnetStatus_; }

void OutputsDialog::open(const BridgeOptions& options)
{
    if (!shown())
        load(options);
    show();
}

void OutputsDialog::onApply(std::function<void(const BridgeOptions&)> handler) { onApply_ = std::move(handler); }

void OutputsDialog::load(const BridgeOptions& options)
{
    bool ownLists = false;
    for (const Placed& placed : fields_) {
        placed.field->load(options);
        if (dynamic_cast<const InterfaceList*>(placed.field.get()))
            ownLists = ownLists || !placed.field->option.field.write(options).empty();
    }
    perOutputInterfaces_ = options.interfaces.empty() && ownLists;
    openedInterfaces_ = options.interfaces;
    clearFaults();
    enableFields();
    refresh();
}

void OutputsDialog::refresh()
{
    const bool known = static_cast<bool>(sources_.status);
    const OutputsStatus now = known ? sources_.status() : OutputsStatus{};
    usb().refresh(now.usb);
    sacnStatus_->show(now.sacn, known);
    artnetStatus_->show(now.artnet, known);
    for (const Placed& placed : fields_)
        if (auto* list = dynamic_cast<InterfaceList*>(placed.field.get()))
            list->showStatus(placed.page == Page::Sacn ? now.sacn : now.artnet);
    std::vector<ui::ListView::Row> rows;
    for (const ArtnetNodeStatus& node : now.nodes) {
        std::string ports;
        for (const std::uint16_t port : node.portAddresses)
            ports += (ports.empty() ? "" : ", ") + std::to_string(port);
        rows.push_back({node.shortName, node.longName, node.address, ports});
    }
    nodes->setRows(rows);
    statusPage->show(sources_.statusPage ? sources_.statusPage() : StatusPageInfo{});
    showPlayers->show(sources_.showPlayers ? sources_.showPlayers() : std::vector<ListedShowPlayer>{});
    consoles->show(now.consoles);
}

// The outputs that are on and the USB interfaces named: what the other fields need.
BridgeOptions OutputsDialog::switchedOn()
{
    BridgeOptions on;
    for (const Placed& placed : fields_)
        if (placed.decides)
            for (const GivenOption& given : placed.field->given())
                ApplyOption(given, on);
    return on;
}

// Whether a field takes part: its output is on, what it needs beyond that is given, and its
// page's mode leads to it. The interface lists take part while an input is on, too: the inputs
// listen on --interface.
bool OutputsDialog::takesPart(const Placed& placed, const BridgeOptions& on)
{
    const bool forInputs = on.inputs.on() && dynamic_cast<const InterfaceList*>(placed.field.get());
    if (!forInputs && (!NeedsMet(placed.field->option.needs, on) || (placed.needs && !placed.needs(on))))
        return false;
    const ModeField* mode = placed.modes != 0 ? modeOf(placed.page) : nullptr;
    return !mode || (mode->chosen() >= 0 && (placed.modes & item(mode->chosen())) != 0);
}

void OutputsDialog::enableFields()
{
    const BridgeOptions on = switchedOn();
    for (const Placed& placed : fields_)
        placed.field->setEnabled(takesPart(placed, on));
}

void OutputsDialog::clearFaults()
{
    for (const Placed& placed : fields_)
        if (FieldNote* note = placed.field->note(); note && note->faulted())
            note->showHint();
}

// As a command line would give them: the fields that take part, the others not at all. The
// interface lists give --interface where the lists that take part check the same ones (unless
// the options opened with gave each output its own list), else each its output's option; the
// list of an output that is off takes part for the inputs alone, and gives --interface. Where
// each output that is on gives its own list, no field shows the inputs' --interface: it stays as
// the dialog was opened with.
std::vector<OutputsDialog::FieldValue> OutputsDialog::fieldValues()
{
    const BridgeOptions on = switchedOn();
    std::vector<const InterfaceList*> lists;
    for (const Placed& placed : fields_)
        if (auto* list = dynamic_cast<const InterfaceList*>(placed.field.get()); list && takesPart(placed, on))
            lists.push_back(list);
    const bool shared = !lists.empty() && !perOutputInterfaces_ && !lists.front()->chosen().empty() &&
                        std::all_of(lists.begin(), lists.end(), [&](const InterfaceList* list) {
                            return list->chosen() == lists.front()->chosen();
                        });
    std::vector<FieldValue> values;
    for (const Placed& placed : fields_) {
        if (!takesPart(placed, on))
            continue;
        const auto* list = dynamic_cast<const InterfaceList*>(placed.field.get());
        if (list && (shared || !NeedsMet(list->option.needs, on))) {
            const std::string name(BridgeOption(OptionId::Interface).name);
            for (const std::string& interface : list->chosen())
                if (std::none_of(values.begin(), values.end(), [&](const FieldValue& value) {
                        return value.option.name == name && value.option.value == interface;
                    }))
                    values.push_back({{name, interface}, &placed});
            continue;
        }
        for (GivenOption& given : placed.field->given())
            values.push_back({std::move(given), &placed});
    }
    const std::string name(BridgeOption(OptionId::Interface).name);
    if (on.inputs.on() && std::none_of(values.begin(), values.end(),
                                       [&](const FieldValue& value) { return value.option.name == name; }))
        for (const std::string& interface : openedInterfaces_)
            values.push_back({{name, interface}, nullptr});
    return values;
}

bool OutputsDialog::applyFields()
{
    clearFaults();
    // A mode that sends to addresses needs one; the options say nothing of modes.
    const BridgeOptions on = switchedOn();
    for (const Placed& placed : fields_) {
        const ModeField* mode = placed.mode ? static_cast<const ModeField*>(placed.field.get()) : nullptr;
        if (!mode || !takesPart(placed, on) || !mode->chosenOption())
            continue;
        const OptionRow& chosen = BridgeOption(*mode->chosenOption());
        for (const Placed& other : fields_)
            if (chosen.form == OptionRow::Form::Repeatable && !other.mode && &other.field->option == &chosen &&
                takesPart(other, on) && other.field->given().empty()) {
                showFault(mode->chosenText() + " needs at least one address, such as 198.18.1.20", &other);
                return false;
            }
    }
    const std::vector<FieldValue> values = fieldValues();
    BridgeOptions options;
    std::vector<GivenOption> given;
    for (const FieldValue& value : values) {
        if (const std::optional<OptionFault> fault = ApplyOption(value.option, options)) {
            showFault(*fault, {value});
            return false;
        }
        given.push_back(value.option);
    }
    if (const std::optional<OptionFault> fault = CheckOptionsTogether(given, options)) {
        showFault(*fault, values);
        return false;
    }
    if (onApply_)
        onApply_(options);
    return true;
}

// Beside the field, on its page, the field in focus; a field without a note, or a fault of no
// field, shows below the pages, where every page shows it.
void OutputsDialog::showFault(const std::string& line, const Placed* at)
{
    FieldNote* note = at ? at->field->note() : nullptr;
    if (!note) {
        for (const Placed& placed : fields_)
            if (placed.page == Page::Below && !note)
                note = placed.field->note();
        note->showFault(line);
        return;
    }
    note->showFault(line);
    if (at->page != Page::Below)
        tabs.setCurrent(static_cast<int>(at->page));
    at->field->controls().front()->setFocus();
}

// Beside the first field that gave the option at fault.
void OutputsDialog::showFault(const OptionFault& fault, const std::vector<FieldValue>& values)
{
    const auto at = std::find_if(values.begin(), values.end(),
                                 [&](const FieldValue& v) { return v.option.name == fault.name; });
    showFault(fault.line, at == values.end() ? nullptr : at->field);
}
