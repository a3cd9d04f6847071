#include "app/commandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "app/commandLineSyntax.h"
#include "app/projectVersion.h"
#include "netdmx/uuid.h"
#include "output/openDmxFrame.h"

namespace {

constexpr char Program[] = "lumeto-bridge";

using Form = OptionDescription::Form;
using Needs = OptionDescription::Needs;

constexpr char InterfaceValue[] = "ADDRESS|NAME";

constexpr OptionDescription Table[] = {
    {"sacn", Form::Switch, "", "send both universes as sACN (E1.31)"},
    {"sacn-universes", Form::Value, "A,B", "sACN universes of universe 1 and 2, 1..63999 (default 1,2)", Needs::Sacn},
    {"sacn-priority", Form::Value, "N", "sACN priority 0..200 (default 100)", Needs::Sacn},
    {"sacn-unicast", Form::Repeatable, "ADDRESS", "send sACN to this IPv4 address instead of multicast (repeatable)",
     Needs::Sacn},
    {"sacn-preview", Form::Switch, "", "mark the sACN data as preview data", Needs::Sacn},
    {"sacn-cid", Form::Value, "UUID",
     "the sACN source's CID, as 8-4-4-4-12 hexadecimal digits\n(default: made from this machine and user)", Needs::Sacn},
    {"sacn-ttl", Form::Value, "N", "how many routers sACN's multicast may cross, 1..255 (default 64)", Needs::Sacn},
    {"sacn-sync", Form::Value, "UNIVERSE",
     "synchronise both universes on this sACN synchronisation universe,\n1..63999 (default: none)",
     Needs::Sacn},
    {"sacn-channels", Form::Repeatable, "UNIVERSE:RANGES",
     "claim only these channels of universe 1 or 2 by per-channel priority,\nsuch as 1:1-200,301-310 "
     "(repeatable; default: every channel)",
     Needs::Sacn, true, true},
    {"sacn-interface", Form::Repeatable, InterfaceValue, "an interface of sACN instead of --interface's (repeatable)",
     Needs::Sacn},
    {"artnet", Form::Switch, "", "send both universes as Art-Net"},
    {"artnet-universes", Form::Value, "A,B", "Art-Net Port-Addresses of universe 1 and 2, 0..32767 (default 0,1)",
     Needs::Artnet},
    {"artnet-unicast", Form::Repeatable, "ADDRESS",
     "send Art-Net to the node at this IPv4 address (repeatable; no\ndiscovery then)", Needs::Artnet},
    {"artnet-broadcast", Form::Switch, "", "send Art-Net to the interface's broadcast address", Needs::Artnet},
    {"artnet-send-only", Form::Switch, "",
     "with --artnet-unicast or --artnet-broadcast: send from a port of the\nsystem's choice and leave UDP port 6454 to "
     "other programs (no polls,\nno answers to polls)",
     Needs::Artnet},
    {"artnet-sync", Form::Switch, "", "send ArtSync after the ArtDmx of each pass, so that nodes change both\n"
                                      "universes at once", Needs::Artnet},
    {"artnet-interface", Form::Repeatable, InterfaceValue,
     "an interface of Art-Net instead of --interface's (repeatable)", Needs::Artnet},
    {"interface", Form::Repeatable, InterfaceValue,
     "a local interface of sACN and Art-Net, by IPv4 address or by name\n(repeatable: the outputs send on each; "
     "default: the address that\n\"Addr This PC\" shows)",
     Needs::NetworkOutput},
    {"network-hold", Form::Value, "SECONDS",
     "when no frame has come for SECONDS (1..86400), sACN ends its streams\nand Art-Net stops until the next frame "
     "(default: the last levels\nstay out for ever)",
     Needs::NetworkOutput},
    {"usb", Form::Repeatable, "SERIAL=KIND[:UNIVERSE]",
     "drive the FTDI interface with this serial number instead of the\nfirst one (repeatable). KIND: lumeto (both "
     "universes, the bridge's\nown stream), pro (a DMX USB Pro widget) or open (an Open DMX cable);\npro and open take "
     "UNIVERSE 1 or 2"},
    {"usb-rate", Form::Value, "HZ", "frames a second of open interfaces, 1..44 (default 40)"},
    {"http", Form::Value, "[ADDRESS:]PORT",
     "serve the status page, /api/status and /metrics on PORT of ADDRESS\n(default 127.0.0.1: this PC "
     "alone; at any other address, 0.0.0.0 for\nall, every request needs the token)"},
    {"http-token-file", Form::Value, "FILE",
     "keep the status page's token in FILE instead of status-token beside\nthe settings file"},
    {"usb-list", Form::Switch, "", "print the attached FTDI interfaces (index, serial, description)", Needs::Nothing,
     false},
    {"settings", Form::Value, "FILE",
     "take the outputs' settings from FILE, and keep them there, instead of\n"
     "~/.config/lumeto-bridge/outputs.ini (Windows: %APPDATA%\\LumetoNet\n"
     "Bridge\\outputs.ini); the options given override the file's",
     Needs::Nothing, false},
    {"help", Form::Switch, "", "this text", Needs::Nothing, false},
    {"version", Form::Switch, "", "the program's version", Needs::Nothing, false},
};

constexpr char About[] =
    "Receives frames of two DMX universes from LumetoNet and drives the USB DMX interface and the\n"
    "3D preview. Without options it does just that; the options add network DMX outputs of both\n"
    "universes, and choose the USB DMX interfaces by serial number.\n";
constexpr char ExitCodes[] =
    "Exit codes: 0 ended by the user (also --help and --version), 1 another copy runs already,\n"
    "2 wrong use of the command line.\n";

std::string optionText(const OptionDescription& option)
{
    std::string text = "--" + std::string(option.name);
    if (option.form != Form::Switch)
        text += " " + std::string(option.valueName);
    return text;
}

// The synopsis, the options with their help in a column of their own, and the exit codes.
std::string makeUsage()
{
    constexpr std::size_t Width = 100;
    constexpr std::size_t HelpColumn = 28;
    const std::string lead = "usage: " + std::string(Program) + " ";
    std::string usage = lead;
    std::size_t lineStart = 0;
    bool first = true;
    for (const OptionDescription& option : Table) {
        std::string item = "[" + optionText(option) + "]" + (option.form == Form::Repeatable ? "..." : "");
        if (!first && usage.size() - lineStart + 1 + item.size() > Width) {
            lineStart = usage.size() + 1;
            usage += "\n" + std::string(lead.size(), ' ');
        } else if (!first) {
            usage += " ";
        }
        usage += item;
        first = false;
    }
    usage += "\n";
    usage += About;
    for (const OptionDescription& option : Table) {
        std::string line = "  " + optionText(option);
        std::string_view help = option.help;
        if (line.size() + 2 > HelpColumn) {
            usage += line + "\n";
            line.clear();
        }
        for (;;) {
            const std::size_t end = help.find('\n');
            line.resize(HelpColumn, ' ');
            usage += line + std::string(help.substr(0, end)) + "\n";
            if (end == std::string_view::npos)
                break;
            help.remove_prefix(end + 1);
            line.clear();
        }
    }
    return usage + ExitCodes;
}

const std::string& usage()
{
    static const std::string text = makeUsage();
    return text;
}

using cli::printable;

// Thrown by the readers below with what a good value is.
struct Refusal {
    std::string reason;
};

// "A,B": the numbers of universe 1 and 2, each within minimum..maximum, different.
std::array<std::uint16_t, 2> readPair(std::string_view text, int minimum, int maximum, std::string_view form,
                                      std::string_view differ)
{
    const auto comma = text.find(',');
    int first = 0;
    int second = 0;
    if (comma == std::string_view::npos || !cli::parseNumber(text.substr(0, comma), first) ||
        !cli::parseNumber(text.substr(comma + 1), second) || first < minimum || first > maximum ||
        second < minimum || second > maximum)
        throw Refusal{std::string(form)};
    if (first == second)
        throw Refusal{std::string(differ)};
    return {std::uint16_t(first), std::uint16_t(second)};
}

int readNumber(std::string_view text, int minimum, int maximum, std::string_view form)
{
    int number = 0;
    if (!cli::parseNumber(text, number) || number < minimum || number > maximum)
        throw Refusal{std::string(form)};
    return number;
}

// A destination of unicast packets: a dotted quad that is neither a multicast nor a broadcast
// address, nor 0.0.0.0.
netdmx::Ipv4 readUnicast(std::string_view text)
{
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(text);
    if (!address || !netdmx::IsUnicast(*address))
        throw Refusal{"a unicast IPv4 address such as 198.18.1.20"};
    return *address;
}

netdmx::Uuid readUuid(std::string_view text)
{
    const std::optional<netdmx::Uuid> uuid = netdmx::ParseUuid(text);
    if (!uuid)
        throw Refusal{"a UUID such as 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"};
    return *uuid;
}

// By address or by name; whether such an interface exists is found out when the outputs start.
// Text of digits and dots alone is meant as an address and must be one.
std::string readInterface(std::string_view text)
{
    const bool addressLike = text.find_first_not_of("0123456789.") == std::string_view::npos;
    bool wellFormed = !text.empty() && text.size() <= 256 && text.front() != ' ' && text.back() != ' ' &&
                      (!addressLike || netdmx::ParseIpv4(text));
    for (const char c : text)
        wellFormed = wellFormed && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    if (!wellFormed)
        throw Refusal{"an IPv4 address such as 198.18.1.20, or an interface name such as eth1 or \"Ethernet 2\""};
    return std::string(text);
}

// UNIVERSE:RANGES, the universe the show player's 1 or 2; ranges given again for a universe add
// to its claim.
void readClaim(std::string_view text, SacnSettings& sacn)
{
    const auto colon = text.find(':');
    int universe = 0;
    if (colon == std::string_view::npos || !cli::parseNumber(text.substr(0, colon), universe) || universe < 1 ||
        universe > 2)
        throw Refusal{"universe 1 or 2, a colon and channel ranges such as 1:1-200,301-310"};
    netdmx::ChannelRangesFault fault{};
    const std::optional<netdmx::ChannelSet> channels = netdmx::ParseChannelRanges(text.substr(colon + 1), &fault);
    if (!channels)
        throw Refusal{fault == netdmx::ChannelRangesFault::Channel    ? "channels 1..512"
                      : fault == netdmx::ChannelRangesFault::Reversed ? "a range that ends below its start"
                                                                      : "channel ranges such as 1-200,301-310"};
    std::optional<netdmx::ChannelSet>& claimed = sacn.claimed[std::size_t(universe - 1)];
    claimed = claimed.value_or(netdmx::ChannelSet{}) | *channels;
}

// SERIAL=KIND[:UNIVERSE]: the universe is required for pro and open and refused for lumeto.
UsbInterfaceSetting readUsbInterface(std::string_view text)
{
    constexpr std::string_view form = "SERIAL=KIND[:UNIVERSE], KIND lumeto, pro or open";
    const auto equals = text.rfind('=');
    if (equals == std::string_view::npos)
        throw Refusal{std::string(form)};
    UsbInterfaceSetting setting;
    setting.serial = std::string(text.substr(0, equals));
    const bool serialFits = !setting.serial.empty() && setting.serial.size() <= 63 &&
                            std::all_of(setting.serial.begin(), setting.serial.end(),
                                        [](char c) { return c > 0x20 && c < 0x7F; });
    if (!serialFits)
        throw Refusal{"a serial number of 1 to 63 printable characters without spaces"};
    std::string_view kindText = text.substr(equals + 1);
    std::string_view universeText;
    if (const auto colon = kindText.find(':'); colon != std::string_view::npos) {
        universeText = kindText.substr(colon + 1);
        kindText = kindText.substr(0, colon);
        if (universeText.empty())
            throw Refusal{"a universe 1 or 2 after the colon"};
    }
    const std::optional<UsbKind> kind = UsbKindNamed(kindText);
    if (!kind)
        throw Refusal{std::string(form)};
    setting.kind = *kind;
    if (*kind == UsbKind::Lumeto) {
        if (!universeText.empty())
            throw Refusal{"lumeto takes both universes, so no universe"};
        return setting;
    }
    if (universeText.empty())
        throw Refusal{std::string(UsbKindName(*kind)) + " takes one universe: :1 or :2"};
    if (!cli::parseNumber(universeText, setting.universe) || setting.universe < 1 || setting.universe > 2)
        throw Refusal{"a universe 1 or 2"};
    return setting;
}

http::ListenAddress readListenAddress(std::string_view text)
{
    const std::optional<http::ListenAddress> address = http::ParseListenAddress(text);
    if (!address)
        throw Refusal{"a port 1..65535, or an IPv4 address, a colon and the port, such as 0.0.0.0:8080"};
    return *address;
}

std::string readFileName(std::string_view text)
{
    if (text.empty())
        throw Refusal{"the name of a file"};
    return std::string(text);
}

bool readSwitch(std::string_view text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw Refusal{"true or false"};
}

// Reads one value of the option named `name` into `o`.
void read(std::string_view name, std::string_view text, BridgeOptions& o)
{
    SacnSettings& sacn = o.sacn;
    ArtnetSettings& artnet = o.artnet;
    if (name == "sacn")
        sacn.on = readSwitch(text);
    else if (name == "sacn-universes")
        sacn.universes = readPair(text, 1, 63999, "two universe numbers A,B, each 1..63999",
                                  "universe 1 and 2 need different universe numbers");
    else if (name == "sacn-priority")
        sacn.priority = readNumber(text, 0, 200, "a priority 0..200");
    else if (name == "sacn-unicast")
        sacn.unicast.push_back(readUnicast(text));
    else if (name == "sacn-preview")
        sacn.preview = readSwitch(text);
    else if (name == "sacn-cid")
        sacn.cid = readUuid(text);
    else if (name == "sacn-ttl")
        sacn.ttl = readNumber(text, 1, 255, "a number of routers 1..255");
    else if (name == "sacn-sync")
        sacn.syncUniverse = std::uint16_t(readNumber(text, 1, 63999, "a universe number 1..63999"));
    else if (name == "sacn-channels")
        readClaim(text, sacn);
    else if (name == "sacn-interface")
        sacn.interfaces.push_back(readInterface(text));
    else if (name == "artnet")
        artnet.on = readSwitch(text);
    else if (name == "artnet-universes")
        artnet.portAddresses = readPair(text, 0, 32767, "two Port-Addresses A,B, each 0..32767",
                                        "universe 1 and 2 need different Port-Addresses");
    else if (name == "artnet-unicast")
        artnet.unicast.push_back(readUnicast(text));
    else if (name == "artnet-broadcast")
        artnet.broadcast = readSwitch(text);
    else if (name == "artnet-send-only")
        artnet.sendOnly = readSwitch(text);
    else if (name == "artnet-sync")
        artnet.sync = readSwitch(text);
    else if (name == "artnet-interface")
        artnet.interfaces.push_back(readInterface(text));
    else if (name == "interface")
        o.interfaces.push_back(readInterface(text));
    else if (name == "network-hold")
        o.networkHold = readNumber(text, 1, 86400, "whole seconds 1..86400");
    else if (name == "usb")
        o.usb.interfaces.push_back(readUsbInterface(text));
    else if (name == "usb-rate")
        o.usb.openRate = readNumber(text, opendmx::MinRate, opendmx::MaxRate, "frames a second, 1..44");
    else if (name == "usb-list")
        o.usb.list = readSwitch(text);
    else if (name == "http")
        o.http.listen = readListenAddress(text);
    else if (name == "http-token-file")
        o.http.tokenFile = readFileName(text);
    else if (name == "settings")
        readFileName(text);
    // --help and --version end the command line before any value is read; the settings file is
    // read by the caller.
}

std::string pairText(const std::array<std::uint16_t, 2>& pair)
{
    return std::to_string(pair[0]) + "," + std::to_string(pair[1]);
}

std::vector<std::string> addressTexts(const std::vector<netdmx::Ipv4>& addresses)
{
    std::vector<std::string> texts;
    for (const netdmx::Ipv4 address : addresses)
        texts.push_back(netdmx::Ipv4Text(address));
    return texts;
}

// The inverse of read(): the values of the option named `name` that make `o`'s setting of it.
std::vector<std::string> values(std::string_view name, const BridgeOptions& o)
{
    const BridgeOptions defaults;
    const SacnSettings& sacn = o.sacn;
    const ArtnetSettings& artnet = o.artnet;
    const auto number = [](bool differs, int value) {
        return differs ? std::vector<std::string>{std::to_string(value)} : std::vector<std::string>{};
    };
    const auto on = [](bool value) { return value ? std::vector<std::string>{"true"} : std::vector<std::string>{}; };
    if (name == "sacn")
        return on(sacn.on);
    if (name == "sacn-universes")
        return sacn.universes == defaults.sacn.universes ? std::vector<std::string>{}
                                                         : std::vector<std::string>{pairText(sacn.universes)};
    if (name == "sacn-priority")
        return number(sacn.priority != defaults.sacn.priority, sacn.priority);
    if (name == "sacn-unicast")
        return addressTexts(sacn.unicast);
    if (name == "sacn-preview")
        return on(sacn.preview);
    if (name == "sacn-cid")
        return sacn.cid ? std::vector<std::string>{netdmx::UuidText(*sacn.cid)} : std::vector<std::string>{};
    if (name == "sacn-ttl")
        return number(sacn.ttl != defaults.sacn.ttl, sacn.ttl);
    if (name == "sacn-sync")
        return number(sacn.syncUniverse.has_value(), sacn.syncUniverse.value_or(0));
    if (name == "sacn-channels") {
        std::vector<std::string> claims;
        for (std::size_t universe = 0; universe < sacn.claimed.size(); ++universe)
            if (sacn.claimed[universe])
                claims.push_back(std::to_string(universe + 1) + ":" +
                                 netdmx::ChannelRangesText(*sacn.claimed[universe]));
        return claims;
    }
    if (name == "sacn-interface")
        return sacn.interfaces;
    if (name == "artnet")
        return on(artnet.on);
    if (name == "artnet-universes")
        return artnet.portAddresses == defaults.artnet.portAddresses
                   ? std::vector<std::string>{}
                   : std::vector<std::string>{pairText(artnet.portAddresses)};
    if (name == "artnet-unicast")
        return addressTexts(artnet.unicast);
    if (name == "artnet-broadcast")
        return on(artnet.broadcast);
    if (name == "artnet-send-only")
        return on(artnet.sendOnly);
    if (name == "artnet-sync")
        return on(artnet.sync);
    if (name == "artnet-interface")
        return artnet.interfaces;
    if (name == "interface")
        return o.interfaces;
    if (name == "network-hold")
        return number(o.networkHold.has_value(), o.networkHold.value_or(0));
    if (name == "usb") {
        std::vector<std::string> interfaces;
        for (const UsbInterfaceSetting& usb : o.usb.interfaces)
            interfaces.push_back(usb.serial + "=" + std::string(UsbKindName(usb.kind)) +
                                 (usb.kind == UsbKind::Lumeto ? "" : ":" + std::to_string(usb.universe)));
        return interfaces;
    }
    if (name == "usb-rate")
        return number(o.usb.openRate != defaults.usb.openRate, o.usb.openRate);
    if (name == "usb-list")
        return on(o.usb.list);
    if (name == "http")
        return o.http.listen ? std::vector<std::string>{http::ListenAddressText(*o.http.listen)}
                             : std::vector<std::string>{};
    if (name == "http-token-file")
        return o.http.tokenFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{o.http.tokenFile};
    return {};  // --help, --version and --settings are no setting of the options
}

// A serial given twice, or a universe that two interfaces of one kind would both carry.
std::optional<std::string> usbConflict(const std::vector<UsbInterfaceSetting>& interfaces)
{
    // The first interface with each serial, and with each kind and universe (a lumeto one's is 0):
    // of the first interface that clashes with one before it, the earliest it clashes with.
    std::map<std::string_view, std::size_t> bySerial;
    std::map<std::pair<UsbKind, int>, std::size_t> byUniverse;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const UsbInterfaceSetting& b = interfaces[i];
        const std::size_t sameSerial = bySerial.try_emplace(b.serial, i).first->second;
        const int universe = b.kind == UsbKind::Lumeto ? 0 : b.universe;
        const std::size_t sameUniverse = byUniverse.try_emplace({b.kind, universe}, i).first->second;
        if (sameSerial == i && sameUniverse == i)
            continue;
        const UsbInterfaceSetting& a = interfaces[std::min(sameSerial, sameUniverse)];
        if (sameSerial <= sameUniverse)
            return "--usb: the serial number " + printable(a.serial) + " is given twice";
        return "--usb: " + printable(a.serial) + " and " + printable(b.serial) + " are both " +
               std::string(UsbKindName(a.kind)) + " interfaces of " +
               (a.kind == UsbKind::Lumeto ? std::string("both universes") : "universe " + std::to_string(a.universe));
    }
    return std::nullopt;
}

// An interface named twice in one list would get every packet twice.
std::optional<std::string> interfaceTwice(std::string_view option, const std::vector<std::string>& interfaces)
{
    std::set<std::string_view> named;
    for (const std::string& interface : interfaces)
        if (!named.insert(interface).second)
            return "--" + std::string(option) + ": " + printable(interface) + " is given twice";
    return std::nullopt;
}

bool given(const std::vector<GivenOption>& list, std::string_view name)
{
    return std::any_of(list.begin(), list.end(), [&](const GivenOption& g) { return g.name == name; });
}

// Options whose output is off, in the order given.
std::optional<OptionFault> checkNeeds(const std::vector<GivenOption>& list, const BridgeOptions& options)
{
    for (const GivenOption& g : list) {
        const OptionDescription* option = FindBridgeOption(g.name);
        const Needs needs = option ? option->needs : Needs::Nothing;
        if (NeedsMet(needs, options))
            continue;
        const std::string name = "--" + g.name;
        return OptionFault{g.name, name + (needs == Needs::Sacn     ? " needs --sacn"
                                           : needs == Needs::Artnet ? " needs --artnet"
                                                                    : " needs --sacn or --artnet")};
    }
    return std::nullopt;
}

}  // namespace

bool NeedsMet(Needs needs, const BridgeOptions& options)
{
    switch (needs) {
    case Needs::Sacn:
        return options.sacn.on;
    case Needs::Artnet:
        return options.artnet.on;
    case Needs::NetworkOutput:
        return options.sacn.on || options.artnet.on;

    case Needs::Nothing:
        break;
    }
    return true;
}

std::span<const OptionDescription> BridgeOptionTable()
{
    return Table;
}

const OptionDescription* FindBridgeOption(std::string_view name)
{
    for (const OptionDescription& option : Table)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::optional<OptionFault> ApplyOption(const GivenOption& given, BridgeOptions& options)
{
    const OptionDescription* option = FindBridgeOption(given.name);
    if (!option)
        return OptionFault{given.name, "unknown option '" + printable(given.name) + "'"};
    try {
        read(option->name, given.value, options);
    } catch (const Refusal& refusal) {
        return OptionFault{given.name,
                           "bad value for --" + given.name + ": '" + printable(given.value) + "' (" + refusal.reason + ")"};
    }
    return std::nullopt;
}

std::optional<OptionFault> CheckOptionsTogether(const std::vector<GivenOption>& list, const BridgeOptions& options)
{
    if (auto fault = checkNeeds(list, options))
        return fault;
    const ArtnetSettings& artnet = options.artnet;
    if (artnet.broadcast && !artnet.unicast.empty())
        return OptionFault{"artnet-broadcast", "--artnet-broadcast cannot go together with --artnet-unicast"};
    if (artnet.sendOnly && !artnet.broadcast && artnet.unicast.empty())
        return OptionFault{"artnet-send-only",
                           "--artnet-send-only needs --artnet-unicast or --artnet-broadcast, as discovery needs port 6454"};
    for (const auto& [name, list] : {std::pair<std::string_view, const std::vector<std::string>&>{"interface",
                                                                                                  options.interfaces},
                                     {"sacn-interface", options.sacn.interfaces},
                                     {"artnet-interface", options.artnet.interfaces}})
        if (auto line = interfaceTwice(name, list))
            return OptionFault{std::string(name), *line};
    const bool sacnTakesIt = options.sacn.on && options.sacn.interfaces.empty();
    const bool artnetTakesIt = options.artnet.on && options.artnet.interfaces.empty();
    if (!options.interfaces.empty() && !sacnTakesIt && !artnetTakesIt)
        return OptionFault{"interface", "--interface does nothing where each output has an interface of its own "
                                        "(--sacn-interface, --artnet-interface)"};
    if (const std::optional<std::string> conflict = usbConflict(options.usb.interfaces))
        return OptionFault{"usb", *conflict};
    const bool openNamed = std::any_of(options.usb.interfaces.begin(), options.usb.interfaces.end(),
                                       [](const UsbInterfaceSetting& s) { return s.kind == UsbKind::Open; });
    if (given(list, "usb-rate") && !openNamed && !options.usb.list)
        return OptionFault{"usb-rate", "--usb-rate needs an open interface given with --usb"};
    return std::nullopt;
}

std::optional<OptionFault> ReadGivenOptions(const std::vector<GivenOption>& list, BridgeOptions& options)
{
    // Switches first: whether an option would do nothing is told before its value is read.
    const auto isSwitch = [](const GivenOption& g) {
        const OptionDescription* option = FindBridgeOption(g.name);
        return option && option->form == Form::Switch;
    };
    for (const GivenOption& g : list)
        if (isSwitch(g))
            if (const auto fault = ApplyOption(g, options))
                return fault;
    if (auto fault = checkNeeds(list, options))
        return fault;
    // Every value given must be good, though of an option given again only the last one counts.
    for (const GivenOption& g : list)
        if (!isSwitch(g))
            if (const auto fault = ApplyOption(g, options))
                return fault;
    return CheckOptionsTogether(list, options);
}

std::vector<std::string> OptionValues(const OptionDescription& option, const BridgeOptions& options)
{
    return values(option.name, options);
}

std::string WrongUseText(const std::string& line)
{
    return std::string(Program) + ": " + line + "\n" + usage();
}

CommandLineResult SplitCommandLine(int argc, const char* const* argv)
{
    CommandLineResult result{};
    result.action = CommandLineResult::Action::Exit;
    auto wrongUse = [&](const std::string& line) {
        result.exitCode = 2;
        result.error = WrongUseText(line);
        return result;
    };

    CLI::App app{"", Program};
    cli::prepare(app);
    // Switches are bound to booleans, so that CLI11 reads "--sacn=false"; values are taken as text.
    std::deque<bool> switches;
    std::map<const CLI::Option*, const OptionDescription*> described;
    for (const OptionDescription& option : Table) {
        const std::string names = (option.name == "help" ? "-h,--" : "--") + std::string(option.name);
        CLI::Option* added = option.form == Form::Switch ? app.add_flag(names, switches.emplace_back(false))
                                                         : app.add_option(names);
        described[added] = &option;
    }

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (const std::optional<cli::Refusal> refusal = cli::parse(app, args)) {
        const std::string argument = printable(refusal->argument);
        return wrongUse(refusal->kind == cli::Refusal::Kind::UnknownArgument
                            ? "unknown argument '" + argument + "'"
                            : argument + " needs a value");
    }
    if (app.count("--help") > 0 || app.count("--version") > 0) {
        result.output = app.count("--help") > 0 ? usage() : std::string(Program) + " " + LUMETO_VERSION + "\n";
        return result;
    }

    // Each option as given, in order: a value option's values one by one, a switch as it ends up.
    std::vector<GivenOption> list;
    std::map<const CLI::Option*, std::size_t> taken;
    for (const CLI::Option* option : app.parse_order()) {
        const OptionDescription& description = *described.at(option);
        std::string value;
        if (description.form == Form::Switch)
            value = option->as<bool>() ? "true" : "false";
        else
            value = option->results().at(taken[option]++);
        list.push_back({std::string(description.name), value});
    }
    // The file is needed before the other options can be read.
    for (const GivenOption& g : list) {
        if (g.name != "settings")
            continue;
        BridgeOptions unused;
        if (const auto fault = ApplyOption(g, unused))
            return wrongUse(fault->line);
        result.settingsFile = g.value;
    }
    result.action = CommandLineResult::Action::Run;
    result.given = std::move(list);
    return result;
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv)
{
    CommandLineResult result = SplitCommandLine(argc, argv);
    if (result.action == CommandLineResult::Action::Exit)
        return result;
    if (const auto fault = ReadGivenOptions(result.given, result.options)) {
        result.action = CommandLineResult::Action::Exit;
        result.exitCode = 2;
        result.error = WrongUseText(fault->line);
        result.options = {};
    }
    return result;
}
