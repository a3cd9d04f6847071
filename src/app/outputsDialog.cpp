#include "app/outputsDialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "netdmx/channelRanges.h"
#include "netdmx/ipv4.h"
#include "netdmx/uuid.h"

namespace {

// The columns of a page: labels, fields, the notes beside them; the lists on the right.
constexpr int LabelLeft = 8;
constexpr int LabelWidth = 118;
constexpr int FieldLeft = 128;
constexpr int NoteLeft = 330;
constexpr int NoteWidth = 240;
constexpr int ListLeft = 580;
constexpr int ListWidth = 248;
constexpr int RowStep = 30;
constexpr int FieldHeight = 21;

constexpr ui::Color Grey = 0x707070;
constexpr ui::Color Red = 0x0000C0;
constexpr ui::Color Green = 0x00A000;
constexpr ui::Color Amber = 0x00B0FF;
constexpr ui::Color Off = 0xC0C0C0;

const std::vector<std::string> UsbKinds = {"not used", "lumeto", "pro", "open"};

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
    for (const char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

std::string joined(const std::vector<std::string>& items, const std::string& between)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

std::string addressesText(const std::vector<netdmx::Ipv4>& addresses)
{
    std::vector<std::string> texts;
    for (const netdmx::Ipv4 address : addresses)
        texts.push_back(netdmx::Ipv4Text(address));
    return joined(texts, ", ");
}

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
    case NetworkLinkStatus::State::Waiting:
        break;
    }
    return "waiting";
}

}  // namespace

// ---- The pieces of a page ------------------------------------------------------------------

FieldNote::FieldNote(ui::Container& page, const ui::Bounds& b, std::string hint)
    : label(page, b, ""), hint_(std::move(hint))
{
    label.setWordWrap(true);
    showHint();
}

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

EditRow::EditRow(ui::Container& page, int top, const std::string& caption, int width, const std::string& hint)
    : label(page, {LabelLeft, top + 4, LabelWidth, 13}, caption),
      edit(page, {FieldLeft, top, width, FieldHeight}, ""),
      note(page, {NoteLeft, top + 4, NoteWidth, 13}, hint)
{
    label.setBuddy(edit);
}

PairRow::PairRow(ui::Container& page, int top, const std::string& caption, const std::string& hint)
    : label(page, {LabelLeft, top + 4, LabelWidth, 13}, caption),
      first(page, {FieldLeft, top, 50, FieldHeight}, ""),
      between(page, {FieldLeft + 56, top + 4, 20, 13}, "and"),
      second(page, {FieldLeft + 80, top, 50, FieldHeight}, ""),
      note(page, {NoteLeft, top + 4, NoteWidth, 13}, hint)
{
    label.setBuddy(first);
}

ChoiceRow::ChoiceRow(ui::Container& page, int top, const std::string& caption, const std::vector<std::string>& items,
                     const std::string& hint)
    : label(page, {LabelLeft, top + 4, LabelWidth, 13}, caption),
      box(page, {FieldLeft, top, 120, FieldHeight}, items),
      note(page, {NoteLeft, top + 4, NoteWidth, 13}, hint)
{
    label.setBuddy(box);
}

CheckRow::CheckRow(ui::Container& page, int top, const std::string& caption, const std::string& hint)
    : box(page, {LabelLeft, top + 2, NoteLeft - LabelLeft - 8, 17}, caption, false),
      note(page, {NoteLeft, top + 4, NoteWidth, 13}, hint)
{
}

StatusLine::StatusLine(ui::Container& page, int left, int top)
    : light(page, {left, top + 1, 11, 11}), text(page, {left + 17, top, 480, 13}, "")
{
    light.setBrushColor(Off);
}

// The worst state of the links gives the light; the line tells each link.
void StatusLine::show(const std::vector<NetworkLinkStatus>& links, bool known)
{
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
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    light.setBrushColor(failing ? Red : waiting ? Amber : Green);
    text.setCaption(line);
}

InterfaceList::InterfaceList(ui::Container& page, int left, int top, int width, int height)
    : label(page, {left, top + 4, width, 13}, "&Interfaces:"),
      list(page, {left, top + 22, width, height - 22 - 32},
           {{"Interface", 76}, {"Address", 84}, {"Output", width - 164}}, true),
      note(page, {left, top + height - 26, width, 13}, "None checked: the address that \"Addr This PC\" shows.")
{
    label.setBuddy(list);
}

void InterfaceList::load(const std::vector<sys::Ipv4Interface>& present, const std::vector<std::string>& chosen)
{
    entries_.clear();
    for (const sys::Ipv4Interface& pc : present) {
        const auto sameName = std::count_if(present.begin(), present.end(),
                                            [&](const sys::Ipv4Interface& other) { return other.name == pc.name; });
        const std::string address = netdmx::Ipv4Text(pc.address);
        entries_.push_back({sameName > 1 ? address : pc.name, pc.name, address, true, pc.up});
    }
    std::vector<bool> checked(entries_.size(), false);
    for (const std::string& name : chosen) {
        bool found = false;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            if (name == entry.key || name == entry.name || name == entry.address) {
                entry.key = name;  // as the options name it
                checked[i] = true;
                found = true;
            }
        }
        if (!found) {
            entries_.push_back({name, name, "", false, false});
            checked.push_back(true);
        }
    }
    list.setRows({});
    list.setRows(rows({}));
    for (std::size_t i = 0; i < checked.size(); ++i)
        list.setChecked(static_cast<int>(i), checked[i]);
}

std::vector<std::string> InterfaceList::chosen() const
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& key = entries_[i].key;
        if (list.checked(static_cast<int>(i)) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    return keys;
}

void InterfaceList::showStatus(const std::vector<NetworkLinkStatus>& links) { list.setRows(rows(links)); }

std::vector<ui::ListView::Row> InterfaceList::rows(const std::vector<NetworkLinkStatus>& links) const
{
    std::vector<ui::ListView::Row> out;
    for (const Entry& entry : entries_) {
        std::string state = !entry.present ? "not on this PC" : entry.up ? "" : "down";
        for (const NetworkLinkStatus& link : links) {
            const bool same = link.interfaceName == entry.key || link.interfaceName == entry.name ||
                              (!link.address.empty() && link.address == entry.address);
            if (same)
                state = linkState(link);
        }
        out.push_back({entry.name, entry.address, state});
    }
    return out;
}

// ---- The pages -----------------------------------------------------------------------------

UsbPage::UsbPage(ui::TabPage& page)
    : listLabel(page, {LabelLeft, 8, 300, 13}, "&FTDI interfaces:"),
      list(page, {LabelLeft, 26, 820, 180},
           {{"Serial", 110}, {"Description", 220}, {"Kind", 70}, {"Universe", 70}, {"Status", 330}}),
      kind(page, 218, "&Kind:", UsbKinds,
           "lumeto: both universes in the bridge's own stream; pro: a DMX USB Pro widget; open: an Open DMX cable"),
      universeLabel(page, {LabelLeft, 252, LabelWidth, 13}, "&Universe:"),
      universe(page, {FieldLeft, 248, 60, FieldHeight}, {"1", "2"}),
      rate(page, 278, "Open DMX &rate:", 50, "frames a second of the Open DMX cables, 1..44"),
      firstInterface(page, {LabelLeft, 312, 820, 13},
                     "With no interface given a kind, the first FTDI interface gets the bridge's own stream of both "
                     "universes, as always.")
{
    listLabel.setBuddy(list);
    universeLabel.setBuddy(universe);
}

SacnPage::SacnPage(ui::TabPage& page)
    : on(page, {LabelLeft, 8, 300, 17}, "&Send both universes as sACN (E1.31)", false),
      status(page, NoteLeft, 10),
      universes(page, 36, "&Universes:", "sACN universes of universe 1 and 2, 1..63999"),
      priority(page, 36 + RowStep, "&Priority:", 50, "0..200; receivers take the source of the highest"),
      mode(page, 36 + 2 * RowStep, "&Mode:", {"multicast", "unicast"},
           "multicast to every receiver, or unicast to the addresses below"),
      unicast(page, 36 + 3 * RowStep, "A&ddresses:", 190, "IPv4 addresses of the receivers, separated by commas"),
      ttl(page, 36 + 4 * RowStep, "Multicast &TTL:", 50, "routers that multicast may cross, 1..255"),
      sync(page, 36 + 5 * RowStep, "S&ync universe:", 60,
           "both universes synchronised on this universe, 1..63999; empty: none"),
      channels1(page, 36 + 6 * RowStep, "Channels of universe &1:", 190,
                "claimed by per-channel priority, such as 1-200,301-310; empty: all"),
      channels2(page, 36 + 7 * RowStep, "Channels of universe &2:", 190,
                "claimed by per-channel priority, such as 1-200,301-310; empty: all"),
      cid(page, 36 + 8 * RowStep, "&CID:", 190, "the source's UUID; empty: made from this machine and user"),
      preview(page, 36 + 9 * RowStep, "Pre&view data", "marks the data as preview data, not for live output"),
      interfaces(page, ListLeft, 36, ListWidth, 296)
{
}

ArtnetPage::ArtnetPage(ui::TabPage& page)
    : on(page, {LabelLeft, 8, 300, 17}, "&Send both universes as Art-Net", false),
      status(page, NoteLeft, 10),
      universes(page, 36, "&Port-Addresses:", "Art-Net Port-Addresses of universe 1 and 2, 0..32767"),
      mode(page, 36 + RowStep, "&Mode:", {"discovery", "unicast", "broadcast"},
           "to the nodes that answer its polls, to the addresses below, or to the interface's broadcast address"),
      unicast(page, 36 + 2 * RowStep, "No&de addresses:", 190, "IPv4 addresses of the nodes, separated by commas"),
      sendOnly(page, 36 + 3 * RowStep, "Send &only",
               "from a port of the system's choice, leaving UDP port 6454 to other programs"),
      sync(page, 36 + 4 * RowStep, "ArtS&ync after each pass", "nodes change both universes at once"),
      interfaces(page, ListLeft, 36, ListWidth, 150),
      nodesLabel(page, {LabelLeft, 196, 300, 13}, "Nodes &found:"),
      nodes(page, {LabelLeft, 214, 820, 118},
            {{"Name", 140}, {"Long name", 260}, {"Address", 110}, {"Port-Addresses", 200}})
{
    nodesLabel.setBuddy(nodes);
}

HttpPage::HttpPage(ui::TabPage& page)
    : address(page, 8, "&Status page at:", 190, "[ADDRESS:]PORT, such as 8080 (this PC alone) or 0.0.0.0:8080; empty: off"),
      tokenFile(page, 8 + RowStep, "Token &file:", 190, "empty: status-token beside the settings file"),
      openLabel(page, {LabelLeft, 12 + 3 * RowStep, LabelWidth, 13}, "Open:"),
      url(page, {FieldLeft, 8 + 3 * RowStep, 440, FieldHeight}, ""),
      tokenLabel(page, {LabelLeft, 12 + 4 * RowStep, LabelWidth, 13}, "Token:"),
      token(page, {FieldLeft, 8 + 4 * RowStep, 440, FieldHeight}, "")
{
    openLabel.setBuddy(url);
    tokenLabel.setBuddy(token);
    url.setReadOnly(true);
    token.setReadOnly(true);
}

void HttpPage::show(const StatusPageInfo& info)
{
    url.setText(info.url.empty() ? "not running" : info.url);
    token.setText(info.token);
}

// ---- The dialog ----------------------------------------------------------------------------

OutputsDialog::OutputsDialog(ui::Form& owner, OutputsDialogSources sources)
    : ui::Dialog(owner),
      tabs(*this, {8, 8, 844, 368}),
      usb(tabs.addPage("USB")),
      sacn(tabs.addPage("sACN")),
      artnet(tabs.addPage("Art-Net")),
      http(tabs.addPage("Status page")),
      holdLabel(*this, {8, 390, 80, 13}, "Network &hold:"),
      hold(*this, {88, 386, 50, FieldHeight}, ""),
      holdNote(*this, {146, 390, 440, 13}, "seconds without a frame after which sACN and Art-Net stop; empty: never"),
      ok(*this, {611, 386, 75, 23}, "OK"),
      cancel(*this, {694, 386, 75, 23}, "Cancel"),
      apply(*this, {777, 386, 75, 23}, "&Apply"),
      sources_(std::move(sources))
{
    setCaption("Outputs");
    setClientSize(860, 420);
    holdLabel.setBuddy(hold);
    setDefaultButton(ok);
    setCancelButton(cancel);
    setTabOrder({&tabs,
                 &usb.list, &usb.kind.box, &usb.universe, &usb.rate.edit,
                 &sacn.on, &sacn.universes.first, &sacn.universes.second, &sacn.priority.edit, &sacn.mode.box,
                 &sacn.unicast.edit, &sacn.ttl.edit, &sacn.sync.edit, &sacn.channels1.edit, &sacn.channels2.edit,
                 &sacn.cid.edit, &sacn.preview.box, &sacn.interfaces.list,
                 &artnet.on, &artnet.universes.first, &artnet.universes.second, &artnet.mode.box,
                 &artnet.unicast.edit, &artnet.sendOnly.box, &artnet.sync.box, &artnet.interfaces.list, &artnet.nodes,
                 &http.address.edit, &http.tokenFile.edit, &http.url, &http.token,
                 &hold, &ok, &cancel, &apply});

    ok.onClick([this] {
        if (applyFields())
            close();
    });
    cancel.onClick([this] { close(); });
    apply.onClick([this] { applyFields(); });
    for (ui::CheckBox* box : {&sacn.on, &artnet.on, &artnet.sendOnly.box})
        box->onClick([this] { enableFields(); });
    for (ui::ComboBox* box : {&sacn.mode.box, &artnet.mode.box})
        box->onChange([this] { enableFields(); });
    usb.list.onChange([this] { showChosenUsbRow(); });
    usb.kind.box.onChange([this] { chooseUsbKind(); });
    usb.universe.onChange([this] { chooseUsbKind(); });
    refreshTimer_.onTimer([this] {
        if (shown())
            refresh();
    });
    load(BridgeOptions{});
}

void OutputsDialog::open(const BridgeOptions& options)
{
    if (!shown())
        load(options);
    show();
}

void OutputsDialog::onApply(std::function<void(const BridgeOptions&)> handler) { onApply_ = std::move(handler); }

void OutputsDialog::load(const BridgeOptions& options)
{
    // USB: the interfaces attached, and those the options name whether attached or not.
    usbRows_.clear();
    takeAttachedUsb();
    for (const UsbInterfaceSetting& setting : options.usb.interfaces) {
        auto row = std::find_if(usbRows_.begin(), usbRows_.end(),
                                [&](const UsbRow& r) { return r.serial == setting.serial; });
        if (row == usbRows_.end())
            row = usbRows_.insert(usbRows_.end(), UsbRow{setting.serial, "", false, std::nullopt, 1});
        row->kind = setting.kind;
        row->universe = setting.kind == UsbKind::Lumeto ? 1 : setting.universe;
    }
    usb.rate.edit.setText(std::to_string(options.usb.openRate));

    const std::vector<sys::Ipv4Interface> present =
        sources_.networkInterfaces ? sources_.networkInterfaces() : std::vector<sys::Ipv4Interface>{};
    const SacnSettings& s = options.sacn;
    sacn.on.setChecked(s.on);
    sacn.universes.first.setText(std::to_string(s.universes[0]));
    sacn.universes.second.setText(std::to_string(s.universes[1]));
    sacn.priority.edit.setText(std::to_string(s.priority));
    sacn.mode.box.setSelected(s.unicast.empty() ? 0 : 1);
    sacn.unicast.edit.setText(addressesText(s.unicast));
    sacn.ttl.edit.setText(std::to_string(s.ttl));
    sacn.sync.edit.setText(s.syncUniverse ? std::to_string(*s.syncUniverse) : "");
    sacn.channels1.edit.setText(s.claimed[0] ? netdmx::ChannelRangesText(*s.claimed[0]) : "");
    sacn.channels2.edit.setText(s.claimed[1] ? netdmx::ChannelRangesText(*s.claimed[1]) : "");
    sacn.cid.edit.setText(s.cid ? netdmx::UuidText(*s.cid) : "");
    sacn.preview.box.setChecked(s.preview);
    sacn.interfaces.load(present, s.interfaces.empty() ? options.interfaces : s.interfaces);
    perOutputInterfaces_ = options.interfaces.empty() && (!s.interfaces.empty() || !options.artnet.interfaces.empty());

    const ArtnetSettings& a = options.artnet;
    artnet.on.setChecked(a.on);
    artnet.universes.first.setText(std::to_string(a.portAddresses[0]));
    artnet.universes.second.setText(std::to_string(a.portAddresses[1]));
    artnet.mode.box.setSelected(!a.unicast.empty() ? 1 : a.broadcast ? 2 : 0);
    artnet.unicast.edit.setText(addressesText(a.unicast));
    artnet.sendOnly.box.setChecked(a.sendOnly);
    artnet.sync.box.setChecked(a.sync);
    artnet.interfaces.load(present, a.interfaces.empty() ? options.interfaces : a.interfaces);

    http.address.edit.setText(options.http.listen ? http::ListenAddressText(*options.http.listen) : "");
    http.tokenFile.edit.setText(options.http.tokenFile);

    hold.setText(options.networkHold ? std::to_string(*options.networkHold) : "");
    clearFaults();
    enableFields();
    refresh();
    showChosenUsbRow();
}

void OutputsDialog::refresh()
{
    statusKnown_ = static_cast<bool>(sources_.status);
    status_ = statusKnown_ ? sources_.status() : OutputsStatus{};
    takeAttachedUsb();
    showUsbRows();
    sacn.status.show(status_.sacn, statusKnown_);
    artnet.status.show(status_.artnet, statusKnown_);
    sacn.interfaces.showStatus(status_.sacn);
    artnet.interfaces.showStatus(status_.artnet);
    std::vector<ui::ListView::Row> nodes;
    for (const ArtnetNodeStatus& node : status_.nodes) {
        std::vector<std::string> ports;
        for (const std::uint16_t port : node.portAddresses)
            ports.push_back(std::to_string(port));
        nodes.push_back({node.shortName, node.longName, node.address, joined(ports, ", ")});
    }
    artnet.nodes.setRows(nodes);
    http.show(sources_.statusPage ? sources_.statusPage() : StatusPageInfo{});
}

// Rows come and stay for the dialog's lifetime, in the order first seen, so that the row chosen
// stays the same interface while others are plugged in and out.
void OutputsDialog::takeAttachedUsb()
{
    const std::vector<ListedUsbInterface> attached =
        sources_.attachedUsb ? sources_.attachedUsb() : std::vector<ListedUsbInterface>{};
    for (UsbRow& row : usbRows_)
        row.attached = false;
    for (const ListedUsbInterface& listed : attached) {
        if (listed.serial.empty())
            continue;  // no serial: it cannot be named
        auto row = std::find_if(usbRows_.begin(), usbRows_.end(),
                                [&](const UsbRow& r) { return r.serial == listed.serial; });
        if (row == usbRows_.end())
            row = usbRows_.insert(usbRows_.end(), UsbRow{listed.serial, "", false, std::nullopt, 1});
        row->attached = true;
        row->description = listed.description;
    }
}

void OutputsDialog::showUsbRows()
{
    std::vector<ui::ListView::Row> rows;
    for (const UsbRow& row : usbRows_) {
        std::string state = row.attached ? "attached" : "not attached";
        if (row.kind) {
            const auto named = std::find_if(status_.usb.begin(), status_.usb.end(),
                                            [&](const UsbInterfaceStatus& s) { return s.serial == row.serial; });
            if (named != status_.usb.end())
                state = named->open ? "open" : "missing" + (named->lastError.empty() ? "" : ": " + named->lastError);
        } else {
            state += ", not used";
        }
        const std::string universe = !row.kind                     ? ""
                                     : *row.kind == UsbKind::Lumeto ? "1 and 2"
                                                                    : std::to_string(row.universe);
        const std::string description = row.attached || !row.description.empty() ? row.description : "(not attached)";
        rows.push_back({row.serial, description, row.kind ? std::string(UsbKindName(*row.kind)) : "not used",
                        universe, state});
    }
    usb.list.setRows(rows);
}

void OutputsDialog::showChosenUsbRow()
{
    const int chosen = usb.list.selected();
    showingUsbRow_ = true;
    usb.kind.box.setEnabled(chosen >= 0);
    if (chosen >= 0) {
        const UsbRow& row = usbRows_[static_cast<std::size_t>(chosen)];
        usb.kind.box.setSelected(!row.kind ? 0 : *row.kind == UsbKind::Lumeto ? 1 : *row.kind == UsbKind::Pro ? 2 : 3);
        usb.universe.setSelected(row.universe - 1);
    } else {
        usb.kind.box.setSelected(-1);
        usb.universe.setSelected(-1);
    }
    showingUsbRow_ = false;
    enableFields();
}

void OutputsDialog::chooseUsbKind()
{
    const int chosen = usb.list.selected();
    if (showingUsbRow_ || chosen < 0)
        return;
    UsbRow& row = usbRows_[static_cast<std::size_t>(chosen)];
    const int kind = usb.kind.box.selected();
    row.kind = kind == 1 ? std::optional(UsbKind::Lumeto)
               : kind == 2 ? std::optional(UsbKind::Pro)
               : kind == 3 ? std::optional(UsbKind::Open)
                           : std::nullopt;
    if (usb.universe.selected() < 0)
        usb.universe.setSelected(0);
    row.universe = usb.universe.selected() + 1;
    showUsbRows();
    enableFields();
}

void OutputsDialog::enableFields()
{
    const int chosen = usb.list.selected();
    const bool oneUniverse = chosen >= 0 && usbRows_[static_cast<std::size_t>(chosen)].kind &&
                             *usbRows_[static_cast<std::size_t>(chosen)].kind != UsbKind::Lumeto;
    usb.universe.setEnabled(oneUniverse);
    const bool open = std::any_of(usbRows_.begin(), usbRows_.end(),
                                  [](const UsbRow& r) { return r.kind == UsbKind::Open; });
    usb.rate.edit.setEnabled(open);

    const bool sacnOn = sacn.on.checked();
    const bool sacnUnicast = sacn.mode.box.selected() == 1;
    for (ui::Control* field :
         {static_cast<ui::Control*>(&sacn.universes.first), static_cast<ui::Control*>(&sacn.universes.second),
          static_cast<ui::Control*>(&sacn.priority.edit), static_cast<ui::Control*>(&sacn.mode.box),
          static_cast<ui::Control*>(&sacn.sync.edit), static_cast<ui::Control*>(&sacn.channels1.edit),
          static_cast<ui::Control*>(&sacn.channels2.edit), static_cast<ui::Control*>(&sacn.cid.edit),
          static_cast<ui::Control*>(&sacn.preview.box), static_cast<ui::Control*>(&sacn.interfaces.list)})
        field->setEnabled(sacnOn);
    sacn.unicast.edit.setEnabled(sacnOn && sacnUnicast);
    sacn.ttl.edit.setEnabled(sacnOn && !sacnUnicast);

    const bool artnetOn = artnet.on.checked();
    const int artnetMode = artnet.mode.box.selected();
    for (ui::Control* field :
         {static_cast<ui::Control*>(&artnet.universes.first), static_cast<ui::Control*>(&artnet.universes.second),
          static_cast<ui::Control*>(&artnet.mode.box), static_cast<ui::Control*>(&artnet.sync.box),
          static_cast<ui::Control*>(&artnet.interfaces.list)})
        field->setEnabled(artnetOn);
    artnet.unicast.edit.setEnabled(artnetOn && artnetMode == 1);
    artnet.sendOnly.box.setEnabled(artnetOn && artnetMode != 0);
    hold.setEnabled(sacnOn || artnetOn);
}

std::vector<FieldNote*> OutputsDialog::notes()
{
    return {&usb.kind.note, &usb.rate.note, &sacn.universes.note, &sacn.priority.note, &sacn.mode.note,
            &sacn.unicast.note, &sacn.ttl.note, &sacn.sync.note, &sacn.channels1.note, &sacn.channels2.note,
            &sacn.cid.note, &sacn.preview.note, &sacn.interfaces.note, &artnet.universes.note, &artnet.mode.note,
            &artnet.unicast.note, &artnet.sendOnly.note, &artnet.sync.note, &artnet.interfaces.note,
            &http.address.note, &http.tokenFile.note, &holdNote};
}

void OutputsDialog::clearFaults()
{
    for (FieldNote* note : notes())
        if (note->faulted())
            note->showHint();
}

// As a command line would give them: the options of an output only while it is on, the fields
// that the mode chosen leaves out not at all.
std::vector<OutputsDialog::FieldValue> OutputsDialog::fieldValues()
{
    constexpr int UsbTab = 0;
    constexpr int SacnTab = 1;
    constexpr int ArtnetTab = 2;
    constexpr int HttpTab = 3;
    std::vector<FieldValue> values;
    auto give = [&](const char* name, const std::string& value, FieldNote& note, ui::Control& field, int tab) {
        values.push_back({{name, value}, &note, &field, tab});
    };
    auto giveText = [&](const char* name, EditRow& row, int tab) {
        if (const std::string text = trimmed(row.edit.text()); !text.empty())
            give(name, text, row.note, row.edit, tab);
    };
    auto pair = [](const PairRow& row) { return trimmed(row.first.text()) + "," + trimmed(row.second.text()); };

    const bool sacnOn = sacn.on.checked();
    const bool artnetOn = artnet.on.checked();
    const std::vector<std::string> sacnInterfaces = sacn.interfaces.chosen();
    const std::vector<std::string> artnetInterfaces = artnet.interfaces.chosen();
    // One list for the outputs that are on, where they choose the same (as options opened
    // with the lists of their own stay).
    const bool shared = (sacnOn || artnetOn) && !perOutputInterfaces_ &&
                        !(sacnOn ? sacnInterfaces : artnetInterfaces).empty() &&
                        (!sacnOn || !artnetOn || sacnInterfaces == artnetInterfaces);
    if (sacnOn) {
        give("sacn", "true", sacn.universes.note, sacn.on, SacnTab);
        give("sacn-universes", pair(sacn.universes), sacn.universes.note, sacn.universes.first, SacnTab);
        giveText("sacn-priority", sacn.priority, SacnTab);
        if (sacn.mode.box.selected() == 1) {
            for (const std::string& address : listed(sacn.unicast.edit.text()))
                give("sacn-unicast", address, sacn.unicast.note, sacn.unicast.edit, SacnTab);
        } else {
            giveText("sacn-ttl", sacn.ttl, SacnTab);
        }
        if (sacn.preview.box.checked())
            give("sacn-preview", "true", sacn.preview.note, sacn.preview.box, SacnTab);
        giveText("sacn-cid", sacn.cid, SacnTab);
        giveText("sacn-sync", sacn.sync, SacnTab);
        for (const auto& [universe, row] : {std::pair{1, &sacn.channels1}, std::pair{2, &sacn.channels2}})
            if (const std::string ranges = trimmed(row->edit.text()); !ranges.empty())
                give("sacn-channels", std::to_string(universe) + ":" + ranges, row->note, row->edit, SacnTab);
        if (!shared)
            for (const std::string& name : sacnInterfaces)
                give("sacn-interface", name, sacn.interfaces.note, sacn.interfaces.list, SacnTab);
    }
    if (artnetOn) {
        give("artnet", "true", artnet.universes.note, artnet.on, ArtnetTab);
        give("artnet-universes", pair(artnet.universes), artnet.universes.note, artnet.universes.first, ArtnetTab);
        const int mode = artnet.mode.box.selected();
        if (mode == 1)
            for (const std::string& address : listed(artnet.unicast.edit.text()))
                give("artnet-unicast", address, artnet.unicast.note, artnet.unicast.edit, ArtnetTab);
        if (mode == 2)
            give("artnet-broadcast", "true", artnet.mode.note, artnet.mode.box, ArtnetTab);
        if (mode != 0 && artnet.sendOnly.box.checked())
            give("artnet-send-only", "true", artnet.sendOnly.note, artnet.sendOnly.box, ArtnetTab);
        if (artnet.sync.box.checked())
            give("artnet-sync", "true", artnet.sync.note, artnet.sync.box, ArtnetTab);
        if (!shared)
            for (const std::string& name : artnetInterfaces)
                give("artnet-interface", name, artnet.interfaces.note, artnet.interfaces.list, ArtnetTab);
    }
    if (shared) {
        InterfaceList& list = sacnOn ? sacn.interfaces : artnet.interfaces;
        for (const std::string& name : list.chosen())
            give("interface", name, list.note, list.list, sacnOn ? SacnTab : ArtnetTab);
    }
    if (sacnOn || artnetOn)
        if (const std::string seconds = trimmed(hold.text()); !seconds.empty())
            give("network-hold", seconds, holdNote, hold, -1);
    bool open = false;
    for (const UsbRow& row : usbRows_) {
        if (!row.kind)
            continue;
        open = open || *row.kind == UsbKind::Open;
        const std::string universe = *row.kind == UsbKind::Lumeto ? "" : ":" + std::to_string(row.universe);
        give("usb", row.serial + "=" + std::string(UsbKindName(*row.kind)) + universe, usb.kind.note, usb.list, UsbTab);
    }
    if (open)
        giveText("usb-rate", usb.rate, UsbTab);
    giveText("http", http.address, HttpTab);
    giveText("http-token-file", http.tokenFile, HttpTab);
    return values;
}

bool OutputsDialog::applyFields()
{
    clearFaults();
    // A mode that sends to addresses needs one; the options say nothing of modes.
    for (EditRow* row : {&sacn.unicast, &artnet.unicast}) {
        if (row->edit.enabled() && listed(row->edit.text()).empty()) {
            row->note.showFault("unicast needs at least one address, such as 198.18.1.20");
            tabs.setCurrent(row == &sacn.unicast ? 1 : 2);
            row->edit.setFocus();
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

// Beside the first field that gave the option at fault, on its page, the field in focus.
void OutputsDialog::showFault(const OptionFault& fault, const std::vector<FieldValue>& values)
{
    const auto at = std::find_if(values.begin(), values.end(),
                                 [&](const FieldValue& v) { return v.option.name == fault.name; });
    if (at == values.end()) {
        holdNote.showFault(fault.line);  // below the pages, where every page shows it
        return;
    }
    at->note->showFault(fault.line);
    if (at->page >= 0)
        tabs.setCurrent(at->page);
    at->field->setFocus();
}
