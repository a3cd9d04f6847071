#include "app/commandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>

#include "app/commandLineSyntax.h"
#include "app/projectVersion.h"
#include "netdmx/uuid.h"
#include "output/openDmxFrame.h"

namespace {

constexpr char Program[] = "lumeto-bridge";

constexpr char Usage[] =
    "usage: lumeto-bridge [--sacn] [--sacn-universes A,B] [--sacn-priority N]\n"
    "                     [--sacn-unicast ADDRESS]... [--sacn-preview] [--sacn-cid UUID]\n"
    "                     [--artnet] [--artnet-universes A,B] [--artnet-unicast ADDRESS]...\n"
    "                     [--artnet-broadcast] [--artnet-send-only] [--interface ADDRESS|NAME]\n"
    "                     [--network-hold SECONDS] [--usb SERIAL=KIND[:UNIVERSE]]...\n"
    "                     [--usb-rate HZ] [--usb-list] [--help] [--version]\n"
    "Receives frames of two DMX universes from LumetoNet and drives the USB DMX interface and the\n"
    "3D preview. Without options it does just that; the options add network DMX outputs of both\n"
    "universes, and choose the USB DMX interfaces by serial number.\n"
    "  --sacn                    send both universes as sACN (E1.31)\n"
    "  --sacn-universes A,B      sACN universes of universe 1 and 2, 1..63999 (default 1,2)\n"
    "  --sacn-priority N         sACN priority 0..200 (default 100)\n"
    "  --sacn-unicast ADDRESS    send sACN to this IPv4 address instead of multicast (repeatable)\n"
    "  --sacn-preview            mark the sACN data as preview data\n"
    "  --sacn-cid UUID           the sACN source's CID, as 8-4-4-4-12 hexadecimal digits\n"
    "                            (default: made from this machine and user)\n"
    "  --artnet                  send both universes as Art-Net\n"
    "  --artnet-universes A,B    Art-Net Port-Addresses of universe 1 and 2, 0..32767 (default 0,1)\n"
    "  --artnet-unicast ADDRESS  send Art-Net to the node at this IPv4 address (repeatable; no\n"
    "                            discovery then)\n"
    "  --artnet-broadcast        send Art-Net to the interface's broadcast address\n"
    "  --artnet-send-only        with --artnet-unicast or --artnet-broadcast: send from a port of the\n"
    "                            system's choice and leave UDP port 6454 to other programs (no polls,\n"
    "                            no answers to polls)\n"
    "  --interface ADDRESS|NAME  the local interface of sACN and Art-Net, by IPv4 address or by name\n"
    "                            (default: the address that \"Addr This PC\" shows)\n"
    "  --network-hold SECONDS    when no frame has come for SECONDS (1..86400), sACN ends its streams\n"
    "                            and Art-Net stops until the next frame (default: the last levels\n"
    "                            stay out for ever)\n"
    "  --usb SERIAL=KIND[:UNIVERSE]\n"
    "                            drive the FTDI interface with this serial number instead of the\n"
    "                            first one (repeatable). KIND: lumeto (both universes, the bridge's\n"
    "                            own stream), pro (a DMX USB Pro widget) or open (an Open DMX cable);\n"
    "                            pro and open take UNIVERSE 1 or 2\n"
    "  --usb-rate HZ             frames a second of open interfaces, 1..44 (default 40)\n"
    "  --usb-list                print the attached FTDI interfaces (index, serial, description)\n"
    "  --help                    this text\n"
    "  --version                 the program's version\n"
    "Exit codes: 0 ended by the user (also --help and --version), 1 another copy runs already,\n"
    "2 wrong use of the command line.\n";

// Arguments are echoed in the message, which must stay one line.
std::string printable(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// Thrown by the readers below with the line that says what is wrong.
struct WrongUse {
    std::string line;
};

[[noreturn]] void refuse(const CLI::Option& option, std::string_view text, std::string_view what)
{
    throw WrongUse{"bad value for " + option.get_name() + ": '" + printable(text) + "' (" + std::string(what) +
                   ")"};
}

// "A,B": the numbers of universe 1 and 2, each within minimum..maximum, different.
std::array<std::uint16_t, 2> readPair(const CLI::Option& option, std::string_view text, int minimum, int maximum,
                                      std::string_view form, std::string_view differ)
{
    const auto comma = text.find(',');
    int first = 0;
    int second = 0;
    if (comma == std::string_view::npos || !cli::parseNumber(text.substr(0, comma), first) ||
        !cli::parseNumber(text.substr(comma + 1), second) || first < minimum || first > maximum ||
        second < minimum || second > maximum)
        refuse(option, text, form);
    if (first == second)
        refuse(option, text, differ);
    return {std::uint16_t(first), std::uint16_t(second)};
}

int readPriority(const CLI::Option& option, std::string_view text)
{
    int priority = 0;
    if (!cli::parseNumber(text, priority) || priority < 0 || priority > 200)
        refuse(option, text, "a priority 0..200");
    return priority;
}

// A destination of unicast packets: a dotted quad that is neither a multicast nor a broadcast
// address, nor 0.0.0.0.
netdmx::Ipv4 readUnicast(const CLI::Option& option, std::string_view text)
{
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(text);
    if (!address || !netdmx::IsUnicast(*address))
        refuse(option, text, "a unicast IPv4 address such as 198.18.1.20");
    return *address;
}

int readSeconds(const CLI::Option& option, std::string_view text)
{
    int seconds = 0;
    if (!cli::parseNumber(text, seconds) || seconds < 1 || seconds > 86400)
        refuse(option, text, "whole seconds 1..86400");
    return seconds;
}

netdmx::Uuid readUuid(const CLI::Option& option, std::string_view text)
{
    const std::optional<netdmx::Uuid> uuid = netdmx::ParseUuid(text);
    if (!uuid)
        refuse(option, text, "a UUID such as 6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    return *uuid;
}

// By address or by name; whether such an interface exists is found out when the outputs start.
// Text of digits and dots alone is meant as an address and must be one.
std::string readInterface(const CLI::Option& option, std::string_view text)
{
    const bool addressLike = text.find_first_not_of("0123456789.") == std::string_view::npos;
    bool wellFormed = !text.empty() && text.size() <= 256 && text.front() != ' ' && text.back() != ' ' &&
                      (!addressLike || netdmx::ParseIpv4(text));
    for (const char c : text)
        wellFormed = wellFormed && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    if (!wellFormed)
        refuse(option, text,
               "an IPv4 address such as 198.18.1.20, or an interface name such as eth1 or \"Ethernet 2\"");
    return std::string(text);
}

// SERIAL=KIND[:UNIVERSE]: the universe is required for pro and open and refused for lumeto.
UsbInterfaceSetting readUsbInterface(const CLI::Option& option, std::string_view text)
{
    constexpr std::string_view form = "SERIAL=KIND[:UNIVERSE], KIND lumeto, pro or open";
    const auto equals = text.rfind('=');
    if (equals == std::string_view::npos)
        refuse(option, text, form);
    UsbInterfaceSetting setting;
    setting.serial = std::string(text.substr(0, equals));
    const bool serialFits = !setting.serial.empty() && setting.serial.size() <= 63 &&
                            std::all_of(setting.serial.begin(), setting.serial.end(),
                                        [](char c) { return c > 0x20 && c < 0x7F; });
    if (!serialFits)
        refuse(option, text, "a serial number of 1 to 63 printable characters without spaces");
    std::string_view kindText = text.substr(equals + 1);
    std::string_view universeText;
    if (const auto colon = kindText.find(':'); colon != std::string_view::npos) {
        universeText = kindText.substr(colon + 1);
        kindText = kindText.substr(0, colon);
        if (universeText.empty())
            refuse(option, text, "a universe 1 or 2 after the colon");
    }
    const std::optional<UsbKind> kind = UsbKindNamed(kindText);
    if (!kind)
        refuse(option, text, form);
    setting.kind = *kind;
    if (*kind == UsbKind::Lumeto) {
        if (!universeText.empty())
            refuse(option, text, "lumeto takes both universes, so no universe");
        return setting;
    }
    if (universeText.empty())
        refuse(option, text, std::string(UsbKindName(*kind)) + " takes one universe: :1 or :2");
    if (!cli::parseNumber(universeText, setting.universe) || setting.universe < 1 || setting.universe > 2)
        refuse(option, text, "a universe 1 or 2");
    return setting;
}

// A serial given twice, or a universe that two interfaces of one kind would both carry.
std::optional<std::string> usbConflict(const std::vector<UsbInterfaceSetting>& interfaces)
{
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const UsbInterfaceSetting& a = interfaces[j];
            const UsbInterfaceSetting& b = interfaces[i];
            if (a.serial == b.serial)
                return "--usb: the serial number " + printable(a.serial) + " is given twice";
            if (a.kind == b.kind && (a.kind == UsbKind::Lumeto || a.universe == b.universe))
                return "--usb: " + printable(a.serial) + " and " + printable(b.serial) + " are both " +
                       std::string(UsbKindName(a.kind)) + " interfaces of " +
                       (a.kind == UsbKind::Lumeto ? std::string("both universes")
                                                  : "universe " + std::to_string(a.universe));
        }
    }
    return std::nullopt;
}

int readOpenRate(const CLI::Option& option, std::string_view text)
{
    int rate = 0;
    if (!cli::parseNumber(text, rate) || rate < opendmx::MinRate || rate > opendmx::MaxRate)
        refuse(option, text, "frames a second, 1..44");
    return rate;
}

}  // namespace

CommandLineResult ParseCommandLine(int argc, const char* const* argv)
{
    CommandLineResult result{};
    result.action = CommandLineResult::Action::Exit;
    auto wrongUse = [&](const std::string& line) {
        result.exitCode = 2;
        result.error = std::string(Program) + ": " + line + "\n" + Usage;
        return result;
    };

    BridgeOptions options;
    bool help = false;
    bool version = false;
    CLI::App app{"", Program};
    cli::prepare(app);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--sacn", options.sacn.on);
    // The values of the others are read below, from the texts given.
    const CLI::Option* sacnUniverses = app.add_option("--sacn-universes");
    const CLI::Option* sacnPriority = app.add_option("--sacn-priority");
    const CLI::Option* sacnUnicast = app.add_option("--sacn-unicast");  // repeatable
    const CLI::Option* sacnCid = app.add_option("--sacn-cid");
    const CLI::Option* sacnOptions[] = {sacnUniverses, sacnPriority, sacnUnicast,
                                        app.add_flag("--sacn-preview", options.sacn.preview), sacnCid};
    app.add_flag("--artnet", options.artnet.on);
    const CLI::Option* artnetUniverses = app.add_option("--artnet-universes");
    const CLI::Option* artnetUnicast = app.add_option("--artnet-unicast");  // repeatable
    const CLI::Option* artnetOptions[] = {artnetUniverses, artnetUnicast,
                                          app.add_flag("--artnet-broadcast", options.artnet.broadcast),
                                          app.add_flag("--artnet-send-only", options.artnet.sendOnly)};
    const CLI::Option* interface = app.add_option("--interface");
    const CLI::Option* networkHold = app.add_option("--network-hold");
    const CLI::Option* networkOptions[] = {interface, networkHold};
    const CLI::Option* usb = app.add_option("--usb");  // repeatable
    const CLI::Option* usbRate = app.add_option("--usb-rate");
    app.add_flag("--usb-list", options.usb.list);

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (const std::optional<cli::Refusal> refusal = cli::parse(app, args)) {
        const std::string argument = printable(refusal->argument);
        return wrongUse(refusal->kind == cli::Refusal::Kind::UnknownArgument
                            ? "unknown argument '" + argument + "'"
                            : argument + " needs a value");
    }
    if (help || version) {
        result.output = help ? std::string(Usage) : std::string(Program) + " " + LUMETO_VERSION + "\n";
        return result;
    }

    // Options that would do nothing, in the order given.
    for (const CLI::Option* option : app.parse_order()) {
        const auto among = [&](const auto& list) {
            return std::find(std::begin(list), std::end(list), option) != std::end(list);
        };
        if (among(sacnOptions) && !options.sacn.on)
            return wrongUse(option->get_name() + " needs --sacn");
        if (among(artnetOptions) && !options.artnet.on)
            return wrongUse(option->get_name() + " needs --artnet");
        if (among(networkOptions) && !options.sacn.on && !options.artnet.on)
            return wrongUse(option->get_name() + " needs --sacn or --artnet");
    }
    if (options.artnet.broadcast && artnetUnicast->count() > 0)
        return wrongUse("--artnet-broadcast cannot go together with --artnet-unicast");
    if (options.artnet.sendOnly && !options.artnet.broadcast && artnetUnicast->count() == 0)
        return wrongUse("--artnet-send-only needs --artnet-unicast or --artnet-broadcast, as discovery needs port 6454");

    // Every value given must be good, though of an option given again only the last one counts.
    try {
        for (const std::string& text : sacnUniverses->results())
            options.sacn.universes = readPair(*sacnUniverses, text, 1, 63999, "two universe numbers A,B, each 1..63999",
                                              "universe 1 and 2 need different universe numbers");
        for (const std::string& text : sacnPriority->results())
            options.sacn.priority = readPriority(*sacnPriority, text);
        for (const std::string& text : sacnUnicast->results())
            options.sacn.unicast.push_back(readUnicast(*sacnUnicast, text));
        for (const std::string& text : sacnCid->results())
            options.sacn.cid = readUuid(*sacnCid, text);
        for (const std::string& text : artnetUniverses->results())
            options.artnet.portAddresses = readPair(*artnetUniverses, text, 0, 32767,
                                                    "two Port-Addresses A,B, each 0..32767",
                                                    "universe 1 and 2 need different Port-Addresses");
        for (const std::string& text : artnetUnicast->results())
            options.artnet.unicast.push_back(readUnicast(*artnetUnicast, text));
        for (const std::string& text : interface->results())
            options.interface = readInterface(*interface, text);
        for (const std::string& text : networkHold->results())
            options.networkHold = readSeconds(*networkHold, text);
        for (const std::string& text : usb->results())
            options.usb.interfaces.push_back(readUsbInterface(*usb, text));
        for (const std::string& text : usbRate->results())
            options.usb.openRate = readOpenRate(*usbRate, text);
    } catch (const WrongUse& wrong) {
        return wrongUse(wrong.line);
    }
    if (const std::optional<std::string> conflict = usbConflict(options.usb.interfaces))
        return wrongUse(*conflict);
    const bool openNamed = std::any_of(options.usb.interfaces.begin(), options.usb.interfaces.end(),
                                       [](const UsbInterfaceSetting& s) { return s.kind == UsbKind::Open; });
    if (usbRate->count() > 0 && !openNamed && !options.usb.list)
        return wrongUse("--usb-rate needs an open interface given with --usb");
    result.action = CommandLineResult::Action::Run;
    result.options = std::move(options);
    return result;
}
