#include "app/commandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "app/commandLineSyntax.h"
#include "netdmx/uuid.h"
#include "output/openDmxFrame.h"
#include "version/projectVersion.h"

namespace {

constexpr char Program[] = "lumeto-bridge";

using Form = OptionRow::Form;
using Needs = OptionRow::Needs;

constexpr char About[] =
    "Receives frames of two DMX universes from LumetoNet and drives the USB DMX interface and the\n"
    "3D preview. Without options it does just that; the options add network DMX outputs of both\n"
    "universes, merge the levels of consoles that send sACN or Art-Net with the show player's,\n"
    "choose the USB DMX interfaces by serial number, and the show players it takes frames from.\n";
constexpr char ExitCodes[] =
    "Exit codes: 0 ended by the user (also --help and --version), 1 another copy runs already,\n"
    "2 wrong use of the command line.\n";

std::string optionText(const OptionRow& option)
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
    for (const OptionRow& option : BridgeOptionTable()) {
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
    for (const OptionRow& option : BridgeOptionTable()) {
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

// SERIAL=KIND[:UNIVERSE]: the universe is required for pro and open and refused for lumeto and dual.
UsbInterfaceSetting readUsbInterface(std::string_view text)
{
    constexpr std::string_view form = "SERIAL=KIND[:UNIVERSE], KIND lumeto, pro, open or dual";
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
    if (!TakesOneUniverse(*kind)) {
        if (!universeText.empty())
            throw Refusal{std::string(UsbKindName(*kind)) + " takes both universes, so no universe"};
        return setting;
    }
    if (universeText.empty())
        throw Refusal{std::string(UsbKindName(*kind)) + " takes one universe: :1 or :2"};
    if (!cli::parseNumber(universeText, setting.universe) || setting.universe < 1 || setting.universe > 2)
        throw Refusal{"a universe 1 or 2"};
    return setting;
}

// A show player's address, or a network of them.
AllowedNetwork readAllowed(std::string_view text)
{
    std::string refusal;
    const std::optional<AllowedNetwork> network = ParseAllowedNetwork(text, &refusal);
    if (!network)
        throw Refusal{refusal};
    return *network;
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

std::string pairText(const std::array<std::uint16_t, 2>& pair)
{
    return std::to_string(pair[0]) + "," + std::to_string(pair[1]);
}

merge::MergeMode readMergeMode(std::string_view text)
{
    if (text == "priority")
        return merge::MergeMode::Priority;
    if (text == "htp")
        return merge::MergeMode::Htp;
    throw Refusal{"priority or htp"};
}

std::string mergeModeText(merge::MergeMode mode)
{
    return mode == merge::MergeMode::Htp ? "htp" : "priority";
}

std::string usbText(const UsbInterfaceSetting& usb)
{
    return usb.serial + "=" + std::string(UsbKindName(usb.kind)) +
           (TakesOneUniverse(usb.kind) ? ":" + std::to_string(usb.universe) : "");
}

// ---- How a row reads and writes its field --------------------------------------------------

using Field = OptionRow::Field;
using Texts = std::vector<std::string>;

// Where an option's setting lives: a member of BridgeOptions, or a member of one of its members.
// The result gives the field of an options object, const or not.
template <typename T>
auto member(T BridgeOptions::*field)
{
    return [field](auto& options) -> auto& { return options.*field; };
}

template <typename Part, typename T>
auto member(Part BridgeOptions::*part, T Part::*field)
{
    return [part, field](auto& options) -> auto& { return (options.*part).*field; };
}

// A reader from a function that throws Refusal.
template <typename Read>
auto reader(Read read)
{
    return [read](std::string_view text, BridgeOptions& options) -> std::optional<std::string> {
        try {
            read(text, options);
        } catch (const Refusal& refusal) {
            return refusal.reason;
        }
        return std::nullopt;
    };
}

template <typename T, typename Text>
Texts textsOf(const T& value, Text text)
{
    return {text(value)};
}

template <typename T, typename Text>
Texts textsOf(const std::optional<T>& value, Text text)
{
    return value ? Texts{text(*value)} : Texts{};
}

// A name that may be left out: empty, it holds nothing.
template <typename Text>
Texts textsOf(const std::string& value, Text text)
{
    return value.empty() ? Texts{} : Texts{text(value)};
}

// A switch: true or false.
template <typename Get>
Field onOff(Get get)
{
    return {reader([get](std::string_view text, BridgeOptions& o) { get(o) = readSwitch(text); }),
            [get](const BridgeOptions& o) { return Texts{get(o) ? "true" : "false"}; }};
}

// One value, read by `read` and written by `text`; an optional field holds nothing until read.
template <typename Get, typename Read, typename Text>
Field one(Get get, Read read, Text text)
{
    return {reader([get, read](std::string_view value, BridgeOptions& o) { get(o) = read(value); }),
            [get, text](const BridgeOptions& o) { return textsOf(get(o), text); }};
}

// A list: each value read adds one.
template <typename Get, typename Read, typename Text>
Field each(Get get, Read read, Text text)
{
    return {reader([get, read](std::string_view value, BridgeOptions& o) { get(o).push_back(read(value)); }),
            [get, text](const BridgeOptions& o) {
                Texts texts;
                for (const auto& item : get(o))
                    texts.push_back(text(item));
                return texts;
            }};
}

// No field: an option of the command line alone, whose value needs no more than `check`.
template <typename Check>
Field noField(Check check)
{
    return {reader([check](std::string_view text, BridgeOptions&) { check(text); }),
            [](const BridgeOptions&) { return Texts{}; }};
}

template <typename T = int>
auto numberIn(int minimum, int maximum, std::string_view form)
{
    return [=](std::string_view text) { return T(readNumber(text, minimum, maximum, form)); };
}

auto pairIn(int minimum, int maximum, std::string_view form, std::string_view differ)
{
    return [=](std::string_view text) { return readPair(text, minimum, maximum, form, differ); };
}

std::string decimal(int number) { return std::to_string(number); }
std::string asGiven(const std::string& text) { return text; }

// The claims of universe 1 and 2, each "U:RANGES"; values for one universe add up.
Field claims()
{
    return {reader([](std::string_view text, BridgeOptions& o) { readClaim(text, o.sacn); }),
            [](const BridgeOptions& o) {
                Texts texts;
                for (std::size_t universe = 0; universe < o.sacn.claimed.size(); ++universe)
                    if (const auto& claimed = o.sacn.claimed[universe])
                        texts.push_back(std::to_string(universe + 1) + ":" + netdmx::ChannelRangesText(*claimed));
                return texts;
            }};
}

// ---- The options -----------------------------------------------------------------------------

constexpr char InterfaceValue[] = "ADDRESS|NAME";
constexpr char InterfaceHint[] = "None checked: the address that \"Addr This PC\" shows.";
// Each interface is a socket and a thread of each output; each receiver a packet a pass.
constexpr OptionRow::Bound Interfaces{16, "interfaces"};
constexpr OptionRow::Bound Receivers{64, "receivers"};
// Each network is a test of every connection and datagram.
constexpr OptionRow::Bound Networks{64, "addresses or networks"};

// --help lists the options in this order, and the settings file is written in it.
std::vector<OptionRow> makeTable()
{
    const auto sacn = [](auto field) { return member(&BridgeOptions::sacn, field); };
    const auto artnet = [](auto field) { return member(&BridgeOptions::artnet, field); };
    const auto usb = [](auto field) { return member(&BridgeOptions::usb, field); };
    const auto players = [](auto field) { return member(&BridgeOptions::showPlayers, field); };
    const auto inputs = [](auto field) { return member(&BridgeOptions::inputs, field); };
    return {
        {.id = OptionId::Sacn, .name = "sacn", .form = Form::Switch, .help = "send both universes as sACN (E1.31)",
         .caption = "&Send both universes as sACN (E1.31)", .field = onOff(sacn(&SacnSettings::on))},
        {.id = OptionId::SacnUniverses, .name = "sacn-universes", .form = Form::Value, .valueName = "A,B",
         .help = "sACN universes of universe 1 and 2, 1..63999 (default 1,2)", .needs = Needs::Sacn,
         .caption = "&Universes:", .hint = "sACN universes of universe 1 and 2, 1..63999",
         .field = one(sacn(&SacnSettings::universes),
                      pairIn(1, 63999, "two universe numbers A,B, each 1..63999",
                             "universe 1 and 2 need different universe numbers"),
                      pairText)},
        {.id = OptionId::SacnPriority, .name = "sacn-priority", .form = Form::Value, .valueName = "N",
         .help = "sACN priority 0..200 (default 100)", .needs = Needs::Sacn, .caption = "&Priority:",
         .hint = "0..200; receivers take the source of the highest",
         .field = one(sacn(&SacnSettings::priority), numberIn(0, 200, "a priority 0..200"), decimal)},
        {.id = OptionId::SacnUnicast, .name = "sacn-unicast", .form = Form::Repeatable, .valueName = "ADDRESS",
         .help = "send sACN to this IPv4 address instead of multicast (repeatable)", .needs = Needs::Sacn,
         .most = Receivers, .caption = "A&ddresses:", .hint = "IPv4 addresses of the receivers, separated by commas",
         .field = each(sacn(&SacnSettings::unicast), readUnicast, netdmx::Ipv4Text)},
        {.id = OptionId::SacnPreview, .name = "sacn-preview", .form = Form::Switch,
         .help = "mark the sACN data as preview data", .needs = Needs::Sacn, .caption = "Pre&view data",
         .hint = "marks the data as preview data, not for live output", .field = onOff(sacn(&SacnSettings::preview))},
        {.id = OptionId::SacnCid, .name = "sacn-cid", .form = Form::Value, .valueName = "UUID",
         .help = "the sACN source's CID, as 8-4-4-4-12 hexadecimal digits\n(default: made from this machine and user)",
         .needs = Needs::Sacn, .caption = "&CID:", .hint = "the source's UUID; empty: made from this machine and user",
         .field = one(sacn(&SacnSettings::cid), readUuid, netdmx::UuidText)},
        {.id = OptionId::SacnTtl, .name = "sacn-ttl", .form = Form::Value, .valueName = "N",
         .help = "how many routers sACN's multicast may cross, 1..255 (default 64)", .needs = Needs::Sacn,
         .caption = "Multicast &TTL:", .hint = "routers that multicast may cross, 1..255",
         .field = one(sacn(&SacnSettings::ttl), numberIn(1, 255, "a number of routers 1..255"), decimal)},
        {.id = OptionId::SacnSync, .name = "sacn-sync", .form = Form::Value, .valueName = "UNIVERSE",
         .help = "synchronise both universes on this sACN synchronisation universe,\n1..63999 (default: none)",
         .needs = Needs::Sacn, .caption = "S&ync universe:",
         .hint = "both universes synchronised on this universe, 1..63999; empty: none",
         .field = one(sacn(&SacnSettings::syncUniverse),
                      numberIn<std::uint16_t>(1, 63999, "a universe number 1..63999"), decimal)},
        {.id = OptionId::SacnChannels, .name = "sacn-channels", .form = Form::Repeatable,
         .valueName = "UNIVERSE:RANGES",
         .help = "claim only these channels of universe 1 or 2 by per-channel priority,\nsuch as 1:1-200,301-310 "
                 "(repeatable; default: every channel)",
         .needs = Needs::Sacn, .valuesHoldCommas = true,
         .hint = "claimed by per-channel priority, such as 1-200,301-310; empty: all", .field = claims()},
        {.id = OptionId::SacnInterface, .name = "sacn-interface", .form = Form::Repeatable,
         .valueName = InterfaceValue, .help = "an interface of sACN instead of --interface's (repeatable)",
         .needs = Needs::Sacn, .most = Interfaces, .caption = "&Interfaces:", .hint = InterfaceHint,
         .field = each(sacn(&SacnSettings::interfaces), readInterface, asGiven)},
        {.id = OptionId::Artnet, .name = "artnet", .form = Form::Switch, .help = "send both universes as Art-Net",
         .caption = "&Send both universes as Art-Net", .field = onOff(artnet(&ArtnetSettings::on))},
        {.id = OptionId::ArtnetUniverses, .name = "artnet-universes", .form = Form::Value, .valueName = "A,B",
         .help = "Art-Net Port-Addresses of universe 1 and 2, 0..32767 (default 0,1)", .needs = Needs::Artnet,
         .caption = "&Port-Addresses:", .hint = "Art-Net Port-Addresses of universe 1 and 2, 0..32767",
         .field = one(artnet(&ArtnetSettings::portAddresses),
                      pairIn(0, 32767, "two Port-Addresses A,B, each 0..32767",
                             "universe 1 and 2 need different Port-Addresses"),
                      pairText)},
        {.id = OptionId::ArtnetUnicast, .name = "artnet-unicast", .form = Form::Repeatable, .valueName = "ADDRESS",
         .help = "send Art-Net to the node at this IPv4 address (repeatable; no\ndiscovery then)",
         .needs = Needs::Artnet, .most = Receivers, .caption = "No&de addresses:",
         .hint = "IPv4 addresses of the nodes, separated by commas",
         .field = each(artnet(&ArtnetSettings::unicast), readUnicast, netdmx::Ipv4Text)},
        {.id = OptionId::ArtnetBroadcast, .name = "artnet-broadcast", .form = Form::Switch,
         .help = "send Art-Net to the interface's broadcast address", .needs = Needs::Artnet,
         .field = onOff(artnet(&ArtnetSettings::broadcast))},
        {.id = OptionId::ArtnetSendOnly, .name = "artnet-send-only", .form = Form::Switch,
         .help = "with --artnet-unicast or --artnet-broadcast: send from a port of the\nsystem's choice and leave "
                 "UDP port 6454 to other programs (no polls,\nno answers to polls)",
         .needs = Needs::Artnet, .caption = "Send &only",
         .hint = "from a port of the system's choice, leaving UDP port 6454 to other programs",
         .field = onOff(artnet(&ArtnetSettings::sendOnly))},
        {.id = OptionId::ArtnetSync, .name = "artnet-sync", .form = Form::Switch,
         .help = "send ArtSync after the ArtDmx of each pass, so that nodes change both\nuniverses at once",
         .needs = Needs::Artnet, .caption = "ArtS&ync after each pass", .hint = "nodes change both universes at once",
         .field = onOff(artnet(&ArtnetSettings::sync))},
        {.id = OptionId::ArtnetInterface, .name = "artnet-interface", .form = Form::Repeatable,
         .valueName = InterfaceValue, .help = "an interface of Art-Net instead of --interface's (repeatable)",
         .needs = Needs::Artnet, .most = Interfaces, .caption = "&Interfaces:", .hint = InterfaceHint,
         .field = each(artnet(&ArtnetSettings::interfaces), readInterface, asGiven)},
        {.id = OptionId::Interface, .name = "interface", .form = Form::Repeatable, .valueName = InterfaceValue,
         .help = "a local interface of sACN and Art-Net and of the consoles' inputs, by\nIPv4 address or by name "
                 "(repeatable: the outputs send and the inputs\nlisten on each; default: the address that \"Addr This "
                 "PC\" shows)",
         .needs = Needs::NetworkOutputOrInput, .most = Interfaces,
         .field = each(member(&BridgeOptions::interfaces), readInterface, asGiven)},
        {.id = OptionId::NetworkHold, .name = "network-hold", .form = Form::Value, .valueName = "SECONDS",
         .help = "when no frame has come for SECONDS (1..86400), sACN ends its streams\nand Art-Net stops until the "
                 "next frame (default: the last levels\nstay out for ever)",
         .needs = Needs::NetworkOutput, .caption = "Network &hold:",
         .hint = "seconds without a frame after which sACN and Art-Net stop; empty: never",
         .field = one(member(&BridgeOptions::networkHold), numberIn(1, 86400, "whole seconds 1..86400"), decimal)},
        {.id = OptionId::SacnInput, .name = "sacn-input", .form = Form::Switch,
         .help = "merge sACN from consoles on the input universes with the show player's\nlevels, channel by "
                 "channel (on the interfaces of --interface)",
         .caption = "&sACN input", .field = onOff(inputs(&InputSettings::sacn))},
        {.id = OptionId::SacnInputUniverses, .name = "sacn-input-universes", .form = Form::Value, .valueName = "A,B",
         .help = "sACN universes that feed universe 1 and 2, 1..63999 (default 1,2)", .needs = Needs::SacnInput,
         .hint = "the consoles' sACN universes that feed universe 1 and 2, 1..63999",
         .field = one(inputs(&InputSettings::sacnUniverses),
                      pairIn(1, 63999, "two universe numbers A,B, each 1..63999",
                             "universe 1 and 2 need different universe numbers"),
                      pairText)},
        {.id = OptionId::ArtnetInput, .name = "artnet-input", .form = Form::Switch,
         .help = "merge ArtDmx from consoles on the input Port-Addresses with the show\nplayer's levels, channel by "
                 "channel (on the interfaces of --interface)",
         .caption = "A&rt-Net input", .field = onOff(inputs(&InputSettings::artnet))},
        {.id = OptionId::ArtnetInputUniverses, .name = "artnet-input-universes", .form = Form::Value,
         .valueName = "A,B", .help = "Art-Net Port-Addresses that feed universe 1 and 2, 0..32767\n(default 0,1)",
         .needs = Needs::ArtnetInput,
         .hint = "the consoles' Port-Addresses that feed universe 1 and 2, 0..32767",
         .field = one(inputs(&InputSettings::artnetPortAddresses),
                      pairIn(0, 32767, "two Port-Addresses A,B, each 0..32767",
                             "universe 1 and 2 need different Port-Addresses"),
                      pairText)},
        {.id = OptionId::Merge, .name = "merge", .form = Form::Value, .valueName = "priority|htp",
         .help = "how the show player and the consoles merge per channel: priority (the\nhighest priority wins, "
                 "then the highest level; default) or htp (the\nhighest level)",
         .needs = Needs::Input, .caption = "M&erge:",
         .hint = "per channel; priority: the highest priority wins, then the highest level; htp: the highest level",
         .field = one(inputs(&InputSettings::mode), readMergeMode, mergeModeText)},
        {.id = OptionId::ShowPriority, .name = "show-priority", .form = Form::Value, .valueName = "N",
         .help = "the show player's priority in the merge, 0..200 (default 100)", .needs = Needs::Input,
         .caption = "Sho&w priority:", .hint = "the show player's priority in the merge, 0..200",
         .field = one(inputs(&InputSettings::showPriority), numberIn<std::uint8_t>(0, 200, "a priority 0..200"),
                      decimal)},
        {.id = OptionId::ArtnetInputPriority, .name = "artnet-input-priority", .form = Form::Value, .valueName = "N",
         .help = "the priority of every Art-Net console in the merge, 0..200 (default\n100)",
         .needs = Needs::ArtnetInput, .caption = "Art-Ne&t priority:",
         .hint = "the priority of every Art-Net console in the merge, 0..200",
         .field = one(inputs(&InputSettings::artnetPriority), numberIn<std::uint8_t>(0, 200, "a priority 0..200"),
                      decimal)},
        {.id = OptionId::Usb, .name = "usb", .form = Form::Repeatable, .valueName = "SERIAL=KIND[:UNIVERSE]",
         .help = "drive the FTDI interface with this serial number instead of the\nfirst one (repeatable). KIND: "
                 "lumeto (both universes, the bridge's\nown stream), pro (a DMX USB Pro widget), open (an Open DMX "
                 "cable) or\ndual (a widget with two outputs, both universes); pro and open take\nUNIVERSE 1 or 2",
         .most = Interfaces, .caption = "&Kind:",
         .hint = "lumeto: both universes in the bridge's own stream; pro: a DMX USB Pro widget; open: an Open DMX "
                 "cable; dual: a widget with two outputs",
         .field = each(usb(&UsbSettings::interfaces), readUsbInterface, usbText)},
        {.id = OptionId::UsbRate, .name = "usb-rate", .form = Form::Value, .valueName = "HZ",
         .help = "frames a second of open interfaces, 1..44 (default 40)", .caption = "Open DMX &rate:",
         .hint = "frames a second of the Open DMX cables, 1..44",
         .field = one(usb(&UsbSettings::openRate),
                      numberIn(opendmx::MinRate, opendmx::MaxRate, "frames a second, 1..44"), decimal)},
        {.id = OptionId::Http, .name = "http", .form = Form::Value, .valueName = "[ADDRESS:]PORT",
         .help = "serve the status page, /api/status and /metrics on PORT of ADDRESS\n(default 127.0.0.1: this PC "
                 "alone; at any other address, 0.0.0.0 for\nall, every request needs the token)",
         .caption = "&Status page at:",
         .hint = "[ADDRESS:]PORT, such as 8080 (this PC alone) or 0.0.0.0:8080; empty: off",
         .field = one(member(&BridgeOptions::http, &HttpSettings::listen), readListenAddress,
                      http::ListenAddressText)},
        {.id = OptionId::HttpTokenFile, .name = "http-token-file", .form = Form::Value, .valueName = "FILE",
         .help = "keep the status page's token in FILE instead of status-token beside\nthe settings file",
         .caption = "Token &file:", .hint = "empty: status-token beside the settings file",
         .field = one(member(&BridgeOptions::http, &HttpSettings::tokenFile), readFileName, asGiven)},
        {.id = OptionId::Allow, .name = "allow", .form = Form::Repeatable, .valueName = "ADDRESS[/BITS]",
         .help = "take show players only from this IPv4 address or network, such as\n198.18.7.0/24 (repeatable; "
                 "default: every address)",
         .most = Networks, .caption = "A&llow only:",
         .hint = "show players' addresses or networks such as 198.18.7.0/24, separated by commas; empty: every address",
         .field = each(players(&ShowPlayerSettings::allow), readAllowed, AllowedNetworkText)},
        {.id = OptionId::Main, .name = "main", .form = Form::Value, .valueName = "ADDRESS",
         .help = "the main show player's IPv4 address: frames are taken from it and\nfrom --backup alone",
         .caption = "&Main show player:", .hint = "its address; then only the main and the backup are taken",
         .field = one(players(&ShowPlayerSettings::main), readUnicast, netdmx::Ipv4Text)},
        {.id = OptionId::Backup, .name = "backup", .form = Form::Value, .valueName = "ADDRESS",
         .help = "the backup show player's IPv4 address, whose frames are taken while\nthe main sends none",
         .caption = "&Backup show player:", .hint = "its address; taken while the main is silent",
         .field = one(players(&ShowPlayerSettings::backup), readUnicast, netdmx::Ipv4Text)},
        {.id = OptionId::Failover, .name = "failover", .form = Form::Value, .valueName = "MS",
         .help = "how long the main must send no valid frame before the backup's are\ntaken, 100..60000 ms "
                 "(default 1000)",
         .caption = "&Failover after:", .hint = "ms without a valid frame of the main, 100..60000",
         .field = one(players(&ShowPlayerSettings::failoverMs),
                      numberIn(Failover::MinimumMs, Failover::MaximumMs, "milliseconds 100..60000"), decimal)},
        {.id = OptionId::UsbList, .name = "usb-list", .form = Form::Switch,
         .help = "print the attached FTDI interfaces (index, serial, description)", .setting = false,
         .field = onOff(usb(&UsbSettings::list))},
        // The file is read by the caller, before the other options.
        {.id = OptionId::Settings, .name = "settings", .form = Form::Value, .valueName = "FILE",
         .help = "take the outputs' settings from FILE, and keep them there, instead of\n"
                 "~/.config/lumeto-bridge/outputs.ini (Windows: %APPDATA%\\LumetoNet\n"
                 "Bridge\\outputs.ini); the options given override the file's",
         .setting = false, .field = noField(readFileName)},
        // --help and --version end the command line before any value is read.
        {.id = OptionId::Help, .name = "help", .form = Form::Switch, .help = "this text", .setting = false,
         .field = noField([](std::string_view) {})},
        {.id = OptionId::Version, .name = "version", .form = Form::Switch, .help = "the program's version",
         .setting = false, .field = noField([](std::string_view) {})},
    };
}

const std::vector<OptionRow>& table()
{
    static const std::vector<OptionRow> rows = makeTable();
    return rows;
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
        const int universe = TakesOneUniverse(b.kind) ? b.universe : 0;
        const std::size_t sameUniverse = byUniverse.try_emplace({b.kind, universe}, i).first->second;
        if (sameSerial == i && sameUniverse == i)
            continue;
        const UsbInterfaceSetting& a = interfaces[std::min(sameSerial, sameUniverse)];
        if (sameSerial <= sameUniverse)
            return "--usb: the serial number " + printable(a.serial) + " is given twice";
        return "--usb: " + printable(a.serial) + " and " + printable(b.serial) + " are both " +
               std::string(UsbKindName(a.kind)) + " interfaces of " +
               (TakesOneUniverse(a.kind) ? "universe " + std::to_string(a.universe) : std::string("both universes"));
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

// A backup or a failover time without a main (the failover's default, which the Outputs dialog
// always gives, does nothing and passes), or the main named twice; --allow beside --main, which
// admits only the main and the backup.
std::optional<OptionFault> showPlayersConflict(const ShowPlayerSettings& players)
{
    if (!players.main) {
        if (players.backup)
            return OptionFault{"backup", "--backup needs --main"};
        if (players.failoverMs != Failover::DefaultMs)
            return OptionFault{"failover", "--failover needs --main"};
        return std::nullopt;
    }
    if (players.backup == players.main)
        return OptionFault{"backup", "--backup needs another address than --main"};
    if (!players.allow.empty())
        return OptionFault{"allow", "--allow cannot go together with --main: the main and the backup are then the "
                                    "only show players"};
    return std::nullopt;
}

std::string neededText(Needs needs)
{
    switch (needs) {
    case Needs::Sacn:
        return "--sacn";
    case Needs::Artnet:
        return "--artnet";
    case Needs::NetworkOutput:
        return "--sacn or --artnet";
    case Needs::SacnInput:
        return "--sacn-input";
    case Needs::ArtnetInput:
        return "--artnet-input";
    case Needs::Input:
        return "--sacn-input or --artnet-input";
    case Needs::NetworkOutputOrInput:
    case Needs::Nothing:
        break;
    }
    return "--sacn, --artnet, --sacn-input or --artnet-input";
}

// An input universe that is also an output universe of the same protocol: the bridge would take
// its own output back.
std::optional<OptionFault> inputLoop(const BridgeOptions& options)
{
    const InputSettings& inputs = options.inputs;
    const auto shared = [](const std::array<std::uint16_t, 2>& a, const std::array<std::uint16_t, 2>& b) {
        for (const std::uint16_t number : a)
            if (number == b[0] || number == b[1])
                return std::optional<std::uint16_t>(number);
        return std::optional<std::uint16_t>();
    };
    if (inputs.sacn && options.sacn.on)
        if (const auto universe = shared(inputs.sacnUniverses, options.sacn.universes))
            return OptionFault{"sacn-input-universes", "--sacn-input-universes: universe " + std::to_string(*universe) +
                                                           " is one of --sacn-universes too; the bridge would take "
                                                           "its own output back"};
    if (inputs.artnet && options.artnet.on)
        if (const auto port = shared(inputs.artnetPortAddresses, options.artnet.portAddresses))
            return OptionFault{"artnet-input-universes", "--artnet-input-universes: Port-Address " +
                                                             std::to_string(*port) +
                                                             " is one of --artnet-universes too; the bridge would "
                                                             "take its own output back"};
    return std::nullopt;
}

// Options whose output is off, in the order given.
std::optional<OptionFault> checkNeeds(const std::vector<GivenOption>& list, const BridgeOptions& options)
{
    for (const GivenOption& g : list) {
        const OptionRow* option = FindBridgeOption(g.name);
        const Needs needs = option ? option->needs : Needs::Nothing;
        if (NeedsMet(needs, options))
            continue;
        return OptionFault{g.name, "--" + g.name + " needs " + neededText(needs)};
    }
    return std::nullopt;
}

// Lists longer than their bound: each item would cost a thread, a socket or a packet a pass.
std::optional<OptionFault> checkBounds(const BridgeOptions& options)
{
    for (const OptionRow& option : table()) {
        const std::size_t count = option.most.count > 0 ? option.field.write(options).size() : 0;
        if (count > option.most.count)
            return OptionFault{std::string(option.name), "--" + std::string(option.name) + ": at most " +
                                                             std::to_string(option.most.count) + " " +
                                                             std::string(option.most.what) + " (" +
                                                             std::to_string(count) + " given)"};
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
    case Needs::SacnInput:
        return options.inputs.sacn;
    case Needs::ArtnetInput:
        return options.inputs.artnet;
    case Needs::Input:
        return options.inputs.on();
    case Needs::NetworkOutputOrInput:
        return options.sacn.on || options.artnet.on || options.inputs.on();

    case Needs::Nothing:
        break;
    }
    return true;
}

std::span<const OptionRow> BridgeOptionTable()
{
    return table();
}

const OptionRow* FindBridgeOption(std::string_view name)
{
    for (const OptionRow& option : table())
        if (option.name == name)
            return &option;
    return nullptr;
}

const OptionRow& BridgeOption(OptionId id)
{
    return *std::find_if(table().begin(), table().end(), [id](const OptionRow& option) { return option.id == id; });
}

std::optional<OptionFault> ApplyOption(const GivenOption& given, BridgeOptions& options)
{
    const OptionRow* option = FindBridgeOption(given.name);
    if (!option)
        return OptionFault{given.name, "unknown option '" + printable(given.name) + "'"};
    if (const std::optional<std::string> reason = option->field.read(given.value, options))
        return OptionFault{given.name,
                           "bad value for --" + given.name + ": '" + printable(given.value) + "' (" + *reason + ")"};
    return std::nullopt;
}

std::optional<OptionFault> CheckOptionsTogether(const std::vector<GivenOption>& list, const BridgeOptions& options)
{
    if (auto fault = checkNeeds(list, options))
        return fault;
    if (auto fault = checkBounds(options))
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
    if (!options.interfaces.empty() && !sacnTakesIt && !artnetTakesIt && !options.inputs.on())
        return OptionFault{"interface", "--interface does nothing where each output has an interface of its own "
                                        "(--sacn-interface, --artnet-interface)"};
    if (auto fault = showPlayersConflict(options.showPlayers))
        return fault;
    if (auto fault = inputLoop(options))
        return fault;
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
        const OptionRow* option = FindBridgeOption(g.name);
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

std::vector<std::string> OptionValues(const OptionRow& option, const BridgeOptions& options)
{
    std::vector<std::string> values = option.field.write(options);
    return values == option.field.write(BridgeOptions{}) ? std::vector<std::string>{} : values;
}

std::string WrongUseText(const std::string& line)
{
    return std::string(Program) + ": " + line + "\nRun with --help for more information.\n";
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
    std::map<const CLI::Option*, const OptionRow*> described;
    for (const OptionRow& option : BridgeOptionTable()) {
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
        const OptionRow& description = *described.at(option);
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
