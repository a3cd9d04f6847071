#include <gtest/gtest.h>

#include <sstream>

#include "app/commandLine.h"
#include "app/commandLineOf.h"
#include "version/projectVersion.h"

namespace {

std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args)
        line += "[" + arg + "]";
    return line;
}

// Every setting, for a comparison that shows which one differs.
std::string describe(const BridgeOptions& options)
{
    std::ostringstream text;
    auto addresses = [&](const std::vector<netdmx::Ipv4>& list) {
        for (const netdmx::Ipv4 address : list)
            text << " " << netdmx::Ipv4Text(address);
    };
    const SacnSettings& sacn = options.sacn;
    text << "sacn " << sacn.on << " universes " << sacn.universes[0] << "," << sacn.universes[1] << " priority "
         << sacn.priority << " preview " << sacn.preview << " unicast";
    addresses(sacn.unicast);
    text << " cid";
    if (sacn.cid) {
        for (const std::uint8_t byte : *sacn.cid)
            text << " " << int(byte);
    }
    const ArtnetSettings& artnet = options.artnet;
    text << "\nartnet " << artnet.on << " port-addresses " << artnet.portAddresses[0] << ","
         << artnet.portAddresses[1] << " broadcast " << artnet.broadcast << " send-only " << artnet.sendOnly
         << " unicast";
    addresses(artnet.unicast);
    text << " ttl " << sacn.ttl << " sync " << sacn.syncUniverse.value_or(0) << " claimed";
    for (const auto& claimed : sacn.claimed)
        text << " '" << (claimed ? netdmx::ChannelRangesText(*claimed) : "all") << "'";
    auto interfaces = [&](const std::vector<std::string>& list) {
        for (const std::string& name : list)
            text << " '" << name << "'";
    };
    text << " interfaces";
    interfaces(sacn.interfaces);
    text << "\nartnet-sync " << options.artnet.sync << " interfaces";
    interfaces(options.artnet.interfaces);
    text << "\ninterfaces";
    interfaces(options.interfaces);
    text << " hold " << options.networkHold.value_or(0);
    const InputSettings& inputs = options.inputs;
    text << "\ninputs sacn " << inputs.sacn << " " << inputs.sacnUniverses[0] << "," << inputs.sacnUniverses[1]
         << " artnet " << inputs.artnet << " " << inputs.artnetPortAddresses[0] << "," << inputs.artnetPortAddresses[1]
         << " merge " << (inputs.mode == merge::MergeMode::Htp ? "htp" : "priority") << " show "
         << int(inputs.showPriority) << " artnet priority " << int(inputs.artnetPriority);
    text << "\nusb list " << options.usb.list << " rate " << options.usb.openRate;
    for (const UsbInterfaceSetting& usb : options.usb.interfaces)
        text << " " << usb.serial << "=" << UsbKindName(usb.kind) << ":" << usb.universe;
    return text.str();
}

const std::string Usage = parse({"--help"}).output;

// Wrong use: the program's name and the line, then where to read more.
std::string wrongUse(const std::string& line)
{
    return "lumeto-bridge: " + line + "\nRun with --help for more information.\n";
}

}  // namespace

TEST(CommandLine, ReadsTheSettingsOfTheNetworkOutputs)
{
    struct Case {
        std::vector<std::string> args;
        void (*expect)(BridgeOptions&);  // sets what differs from the defaults
    };
    const Case cases[] = {
        {{}, [](BridgeOptions&) {}},
        {{"--sacn"}, [](BridgeOptions& o) { o.sacn.on = true; }},
        {{"--artnet"}, [](BridgeOptions& o) { o.artnet.on = true; }},
        {{"--sacn", "--sacn-universes", "7,63999", "--sacn-priority", "0", "--sacn-unicast", "198.18.0.2",
          "--sacn-unicast=127.0.0.1", "--sacn-preview", "--sacn-cid", "6F1E2D3C-4b5a-4978-8695-a4b3c2d1e0f9"},
         [](BridgeOptions& o) {
             o.sacn.on = o.sacn.preview = true;
             o.sacn.universes = {7, 63999};
             o.sacn.priority = 0;
             o.sacn.unicast = {0xC6120002, 0x7F000001};
             o.sacn.cid = std::array<std::uint8_t, 16>{0x6F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x49, 0x78,
                                                       0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF9};
         }},
        {{"--sacn", "--sacn-priority", "200", "--sacn-universes", "63999,1"},
         [](BridgeOptions& o) {
             o.sacn.on = true;
             o.sacn.priority = 200;
             o.sacn.universes = {63999, 1};
         }},
        {{"--artnet-universes", "32767,0", "--artnet", "--artnet-unicast", "198.18.0.3", "--artnet-unicast",
          "198.18.0.4"},
         [](BridgeOptions& o) {
             o.artnet.on = true;
             o.artnet.portAddresses = {32767, 0};
             o.artnet.unicast = {0xC6120003, 0xC6120004};
         }},
        {{"--artnet", "--artnet-broadcast", "--interface", "Ethernet 2"},
         [](BridgeOptions& o) {
             o.artnet.on = o.artnet.broadcast = true;
             o.interfaces = {"Ethernet 2"};
         }},
        {{"--sacn", "--artnet", "--interface", "198.18.0.1"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = true;
             o.interfaces = {"198.18.0.1"};
         }},
        {{"--artnet", "--artnet-unicast", "198.18.0.3", "--artnet-send-only", "--network-hold", "86400"},
         [](BridgeOptions& o) {
             o.artnet.on = o.artnet.sendOnly = true;
             o.artnet.unicast = {0xC6120003};
             o.networkHold = 86400;
         }},
        {{"--artnet", "--artnet-broadcast", "--artnet-send-only", "--sacn", "--network-hold=1"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = o.artnet.broadcast = o.artnet.sendOnly = true;
             o.networkHold = 1;
         }},
        {{"--interface", "eth1", "--sacn"},
         [](BridgeOptions& o) {
             o.sacn.on = true;
             o.interfaces = {"eth1"};
         }},
        // Several networks: each output on every interface given, or on its own.
        {{"--sacn", "--artnet", "--interface", "eth1", "--interface=198.18.2.1"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = true;
             o.interfaces = {"eth1", "198.18.2.1"};
         }},
        {{"--sacn", "--artnet", "--sacn-interface", "eth1", "--sacn-interface", "eth2", "--artnet-interface", "eth3"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = true;
             o.sacn.interfaces = {"eth1", "eth2"};
             o.artnet.interfaces = {"eth3"};
         }},
        {{"--sacn", "--artnet", "--sacn-interface", "eth1", "--interface", "eth2"},  // Art-Net's
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = true;
             o.sacn.interfaces = {"eth1"};
             o.interfaces = {"eth2"};
         }},
        {{"--sacn", "--sacn-ttl", "1", "--sacn-sync", "63999", "--artnet", "--artnet-sync"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = o.artnet.sync = true;
             o.sacn.ttl = 1;
             o.sacn.syncUniverse = 63999;
         }},
        // Ranges given again for one universe add up.
        {{"--sacn", "--sacn-channels", "1:1-200,301-310", "--sacn-channels", "2:512", "--sacn-channels", "1:305-400",
          "--sacn-ttl", "255"},
         [](BridgeOptions& o) {
             o.sacn.on = true;
             o.sacn.ttl = 255;
             o.sacn.claimed[0] = netdmx::ParseChannelRanges("1-200,301-400");
             o.sacn.claimed[1] = netdmx::ParseChannelRanges("512");
         }},
        // Consoles' inputs, on --interface's interfaces also without an output.
        {{"--sacn-input", "--interface", "eth1"},
         [](BridgeOptions& o) {
             o.inputs.sacn = true;
             o.interfaces = {"eth1"};
         }},
        {{"--sacn-input", "--sacn-input-universes", "63999,11", "--artnet-input", "--artnet-input-universes",
          "32767,5", "--merge", "htp", "--show-priority", "0", "--artnet-input-priority", "200"},
         [](BridgeOptions& o) {
             o.inputs.sacn = o.inputs.artnet = true;
             o.inputs.sacnUniverses = {63999, 11};
             o.inputs.artnetPortAddresses = {32767, 5};
             o.inputs.mode = merge::MergeMode::Htp;
             o.inputs.showPriority = 0;
             o.inputs.artnetPriority = 200;
         }},
        // Beside the outputs, on universes of their own; the other protocol's numbers may be the same.
        {{"--sacn", "--sacn-input", "--sacn-input-universes", "3,4", "--artnet", "--artnet-input",
          "--artnet-input-universes", "2,3", "--merge", "priority", "--show-priority", "200"},
         [](BridgeOptions& o) {
             o.sacn.on = o.artnet.on = o.inputs.sacn = o.inputs.artnet = true;
             o.inputs.sacnUniverses = {3, 4};
             o.inputs.artnetPortAddresses = {2, 3};
             o.inputs.showPriority = 200;
         }},
        {{"--sacn", "--artnet-input"},  // sACN universes 1 and 2 out, Port-Addresses 0 and 1 in
         [](BridgeOptions& o) { o.sacn.on = o.inputs.artnet = true; }},
        {{"--artnet-input", "--sacn-interface", "eth1", "--sacn", "--interface", "eth2"},  // the input's
         [](BridgeOptions& o) {
             o.sacn.on = o.inputs.artnet = true;
             o.sacn.interfaces = {"eth1"};
             o.interfaces = {"eth2"};
         }},
        {{"--sacn", "--sacn-priority", "5", "--sacn-priority", "50"},  // the last one counts
         [](BridgeOptions& o) {
             o.sacn.on = true;
             o.sacn.priority = 50;
         }},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse(c.args);
        ASSERT_EQ(result.action, CommandLineResult::Action::Run) << joined(c.args) << "\n" << result.error;
        EXPECT_EQ(result.error, "");
        BridgeOptions expected;
        c.expect(expected);
        EXPECT_EQ(describe(result.options), describe(expected)) << joined(c.args);
    }
}

// Wrong use: one line that says what is wrong, then a line pointing to --help, exit code 2.
TEST(CommandLine, RefusesWrongUseWithOneLine)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--sacn", "extra"}, "unknown argument 'extra'"},
        {{"-x", "--sacn"}, "unknown argument '-x'"},
        {{"--sacn=maybe"}, "unknown argument '--sacn=maybe'"},
        {{"--sacn", "--sacn-priority"}, "--sacn-priority needs a value"},
        {{"--sacn", "--interface="}, "--interface needs a value"},
        {{"--sacn", "--sacn-priority", "201"}, "bad value for --sacn-priority: '201' (a priority 0..200)"},
        {{"--sacn", "--sacn-priority", "-1"}, "bad value for --sacn-priority: '-1' (a priority 0..200)"},
        {{"--sacn", "--sacn-priority", "0x10"}, "bad value for --sacn-priority: '0x10' (a priority 0..200)"},
        {{"--sacn", "--sacn-priority", "999", "--sacn-priority", "9"},
         "bad value for --sacn-priority: '999' (a priority 0..200)"},
        {{"--sacn", "--sacn-universes", "0,2"},
         "bad value for --sacn-universes: '0,2' (two universe numbers A,B, each 1..63999)"},
        {{"--sacn", "--sacn-universes", "1,64000"},
         "bad value for --sacn-universes: '1,64000' (two universe numbers A,B, each 1..63999)"},
        {{"--sacn", "--sacn-universes", "3"},
         "bad value for --sacn-universes: '3' (two universe numbers A,B, each 1..63999)"},
        {{"--sacn", "--sacn-universes", "1,2,3"},
         "bad value for --sacn-universes: '1,2,3' (two universe numbers A,B, each 1..63999)"},
        {{"--sacn", "--sacn-universes", "9,9"},
         "bad value for --sacn-universes: '9,9' (universe 1 and 2 need different universe numbers)"},
        {{"--sacn", "--sacn-unicast", "198.18.0.1", "--sacn-unicast", "198.18.0"},
         "bad value for --sacn-unicast: '198.18.0' (a unicast IPv4 address such as 198.18.1.20)"},
        {{"--sacn", "--sacn-unicast", "239.255.0.1"},
         "bad value for --sacn-unicast: '239.255.0.1' (a unicast IPv4 address such as 198.18.1.20)"},
        {{"--sacn", "--sacn-cid", "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f"},
         "bad value for --sacn-cid: '6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f' (a UUID such as "
         "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9)"},
        {{"--sacn", "--sacn-cid", "6f1e2d3c4-b5a-4978-8695-a4b3c2d1e0f9"},
         "bad value for --sacn-cid: '6f1e2d3c4-b5a-4978-8695-a4b3c2d1e0f9' (a UUID such as "
         "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9)"},
        {{"--sacn", "--sacn-cid", "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg"},
         "bad value for --sacn-cid: '6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg' (a UUID such as "
         "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9)"},
        {{"--artnet", "--artnet-universes", "0,32768"},
         "bad value for --artnet-universes: '0,32768' (two Port-Addresses A,B, each 0..32767)"},
        {{"--artnet", "--artnet-universes", "5,5"},
         "bad value for --artnet-universes: '5,5' (universe 1 and 2 need different Port-Addresses)"},
        {{"--artnet", "--artnet-unicast", "0.0.0.0"},
         "bad value for --artnet-unicast: '0.0.0.0' (a unicast IPv4 address such as 198.18.1.20)"},
        {{"--sacn-preview"}, "--sacn-preview needs --sacn"},
        {{"--artnet", "--sacn-universes", "1,2"}, "--sacn-universes needs --sacn"},
        {{"--sacn", "--artnet-unicast", "198.18.0.2"}, "--artnet-unicast needs --artnet"},
        {{"--artnet-broadcast", "--sacn"}, "--artnet-broadcast needs --artnet"},
        {{"--sacn=false", "--sacn-priority", "9"}, "--sacn-priority needs --sacn"},
        {{"--artnet", "--artnet-broadcast", "--artnet-unicast", "198.18.0.2"},
         "--artnet-broadcast cannot go together with --artnet-unicast"},
        {{"--interface", "eth1"}, "--interface needs --sacn, --artnet, --sacn-input or --artnet-input"},
        {{"--sacn", "--sacn-input-universes", "3,4"}, "--sacn-input-universes needs --sacn-input"},
        {{"--artnet-input-universes", "3,4"}, "--artnet-input-universes needs --artnet-input"},
        {{"--sacn-input", "--artnet-input-priority", "50"}, "--artnet-input-priority needs --artnet-input"},
        {{"--sacn", "--merge", "htp"}, "--merge needs --sacn-input or --artnet-input"},
        {{"--show-priority", "50"}, "--show-priority needs --sacn-input or --artnet-input"},
        {{"--sacn-input", "--merge", "ltp"}, "bad value for --merge: 'ltp' (priority or htp)"},
        {{"--sacn-input", "--show-priority", "201"}, "bad value for --show-priority: '201' (a priority 0..200)"},
        {{"--artnet-input", "--artnet-input-priority", "-1"},
         "bad value for --artnet-input-priority: '-1' (a priority 0..200)"},
        {{"--sacn-input", "--sacn-input-universes", "4,4"},
         "bad value for --sacn-input-universes: '4,4' (universe 1 and 2 need different universe numbers)"},
        {{"--artnet-input", "--artnet-input-universes", "0,32768"},
         "bad value for --artnet-input-universes: '0,32768' (two Port-Addresses A,B, each 0..32767)"},
        // The bridge would take its own output back.
        {{"--sacn", "--sacn-input"},
         "--sacn-input-universes: universe 1 is one of --sacn-universes too; the bridge would take its own output "
         "back"},
        {{"--sacn", "--sacn-universes", "7,8", "--sacn-input", "--sacn-input-universes", "9,7"},
         "--sacn-input-universes: universe 7 is one of --sacn-universes too; the bridge would take its own output "
         "back"},
        {{"--artnet", "--artnet-universes", "5,6", "--artnet-input", "--artnet-input-universes", "6,0"},
         "--artnet-input-universes: Port-Address 6 is one of --artnet-universes too; the bridge would take its "
         "own output back"},
        {{"--network-hold", "5"}, "--network-hold needs --sacn or --artnet"},
        {{"--sacn", "--network-hold", "0"}, "bad value for --network-hold: '0' (whole seconds 1..86400)"},
        {{"--sacn", "--network-hold", "86401"}, "bad value for --network-hold: '86401' (whole seconds 1..86400)"},
        {{"--sacn", "--network-hold", "2.5"}, "bad value for --network-hold: '2.5' (whole seconds 1..86400)"},
        {{"--sacn", "--artnet-send-only"}, "--artnet-send-only needs --artnet"},
        {{"--artnet", "--artnet-send-only"},
         "--artnet-send-only needs --artnet-unicast or --artnet-broadcast, as discovery needs port 6454"},
        {{"--artnet", "--interface", "198.18.1"},
         "bad value for --interface: '198.18.1' (an IPv4 address such as 198.18.1.20, or an interface name "
         "such as eth1 or \"Ethernet 2\")"},
        {{"--artnet", "--interface", " eth1"},
         "bad value for --interface: ' eth1' (an IPv4 address such as 198.18.1.20, or an interface name "
         "such as eth1 or \"Ethernet 2\")"},
        {{"--artnet", "--interface", "eth\n1"},  // shown as one line
         "bad value for --interface: 'eth?1' (an IPv4 address such as 198.18.1.20, or an interface name "
         "such as eth1 or \"Ethernet 2\")"},
        {{"--help", "--bogus"}, "unknown argument '--bogus'"},
        {{"--sacn", "--sacn-ttl", "0"}, "bad value for --sacn-ttl: '0' (a number of routers 1..255)"},
        {{"--sacn", "--sacn-ttl", "256"}, "bad value for --sacn-ttl: '256' (a number of routers 1..255)"},
        {{"--sacn", "--sacn-sync", "0"}, "bad value for --sacn-sync: '0' (a universe number 1..63999)"},
        {{"--sacn", "--sacn-sync", "64000"}, "bad value for --sacn-sync: '64000' (a universe number 1..63999)"},
        {{"--sacn", "--sacn-channels", "3:1-10"},
         "bad value for --sacn-channels: '3:1-10' (universe 1 or 2, a colon and channel ranges such as "
         "1:1-200,301-310)"},
        {{"--sacn", "--sacn-channels", "1-10"},
         "bad value for --sacn-channels: '1-10' (universe 1 or 2, a colon and channel ranges such as "
         "1:1-200,301-310)"},
        {{"--sacn", "--sacn-channels", "1:0-10"}, "bad value for --sacn-channels: '1:0-10' (channels 1..512)"},
        {{"--sacn", "--sacn-channels", "2:500-513"}, "bad value for --sacn-channels: '2:500-513' (channels 1..512)"},
        {{"--sacn", "--sacn-channels", "1:99999999999"},
         "bad value for --sacn-channels: '1:99999999999' (channels 1..512)"},
        {{"--sacn", "--sacn-channels", "1:20-10"},
         "bad value for --sacn-channels: '1:20-10' (a range that ends below its start)"},
        {{"--sacn", "--sacn-channels", "1:"},
         "bad value for --sacn-channels: '1:' (channel ranges such as 1-200,301-310)"},
        {{"--sacn", "--sacn-channels", "1:1-10,"},
         "bad value for --sacn-channels: '1:1-10,' (channel ranges such as 1-200,301-310)"},
        {{"--sacn", "--sacn-channels", "1: 5"}, "bad value for --sacn-channels: '1: 5' (channel ranges such as 1-200,301-310)"},
        {{"--sacn-ttl", "5"}, "--sacn-ttl needs --sacn"},
        {{"--artnet", "--sacn-sync", "5"}, "--sacn-sync needs --sacn"},
        {{"--sacn-channels", "1:1"}, "--sacn-channels needs --sacn"},
        {{"--artnet", "--sacn-interface", "eth1"}, "--sacn-interface needs --sacn"},
        {{"--sacn", "--artnet-sync"}, "--artnet-sync needs --artnet"},
        {{"--sacn", "--artnet-interface", "eth1"}, "--artnet-interface needs --artnet"},
        {{"--sacn", "--sacn-interface", " eth1"},
         "bad value for --sacn-interface: ' eth1' (an IPv4 address such as 198.18.1.20, or an interface name such "
         "as eth1 or \"Ethernet 2\")"},
        {{"--sacn", "--interface", "eth1", "--interface", "eth1"}, "--interface: eth1 is given twice"},
        {{"--artnet", "--artnet-interface", "eth2", "--artnet-interface", "eth2"},
         "--artnet-interface: eth2 is given twice"},
        {{"--sacn", "--sacn-interface", "eth1", "--interface", "eth2"},
         "--interface does nothing where each output has an interface of its own (--sacn-interface, "
         "--artnet-interface)"},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse(c.args);
        EXPECT_EQ(result.action, CommandLineResult::Action::Exit) << joined(c.args);
        EXPECT_EQ(result.exitCode, 2) << joined(c.args);
        EXPECT_EQ(result.error, wrongUse(c.line)) << joined(c.args);
        EXPECT_EQ(result.output, "");
    }
}

// What a list may start is bounded: each interface is a socket and a thread of an output, each
// receiver a packet a pass. The bound itself is taken; one more is refused with one line.
TEST(CommandLine, RefusesListsLongerThanTheirBound)
{
    struct Case {
        std::string output;  // the switch that the list needs
        std::string option;
        std::size_t most;
        std::string what;
        std::string (*value)(std::size_t);
    };
    const auto name = [](std::size_t i) { return "eth" + std::to_string(i); };
    const auto address = [](std::size_t i) { return "198.18.1." + std::to_string(i + 1); };
    const Case cases[] = {
        {"--sacn", "interface", 16, "interfaces", name},
        {"--sacn", "sacn-interface", 16, "interfaces", name},
        {"--artnet", "artnet-interface", 16, "interfaces", name},
        {"--sacn", "sacn-unicast", 64, "receivers", address},
        {"--artnet", "artnet-unicast", 64, "receivers", address},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{c.output};
        for (std::size_t i = 0; i < c.most; ++i)
            args.insert(args.end(), {"--" + c.option, c.value(i)});
        EXPECT_EQ(parse(args).action, CommandLineResult::Action::Run) << c.option << "\n" << parse(args).error;
        args.insert(args.end(), {"--" + c.option, c.value(c.most)});
        EXPECT_EQ(parse(args).error, wrongUse("--" + c.option + ": at most " + std::to_string(c.most) + " " + c.what +
                                              " (" + std::to_string(c.most + 1) + " given)"));
    }
    std::vector<std::string> usb;
    for (int i = 0; i < 17; ++i)
        usb.insert(usb.end(), {"--usb", "EN" + std::to_string(i) + "=pro:1"});
    EXPECT_EQ(parse(usb).error, wrongUse("--usb: at most 16 interfaces (17 given)"));
}

TEST(CommandLine, ReadsTheUsbInterfacesBySerialNumber)
{
    struct Case {
        std::vector<std::string> args;
        void (*expect)(UsbSettings&);
    };
    const Case cases[] = {
        {{"--usb", "A1B2C3=lumeto"}, [](UsbSettings& u) { u.interfaces = {{"A1B2C3", UsbKind::Lumeto, 0}}; }},
        {{"--usb", "EN123456=pro:1", "--usb=AL0099=open:2", "--usb-rate", "44"},
         [](UsbSettings& u) {
             u.interfaces = {{"EN123456", UsbKind::Pro, 1}, {"AL0099", UsbKind::Open, 2}};
             u.openRate = 44;
         }},
        // The same universe to a pro and an open interface at once.
        {{"--usb", "P=pro:2", "--usb", "O=open:2", "--usb", "Q=pro:1", "--usb-rate", "1"},
         [](UsbSettings& u) {
             u.interfaces = {{"P", UsbKind::Pro, 2}, {"O", UsbKind::Open, 2}, {"Q", UsbKind::Pro, 1}};
             u.openRate = 1;
         }},
        {{"--usb", "A=B=open:1"}, [](UsbSettings& u) { u.interfaces = {{"A=B", UsbKind::Open, 1}}; }},
        // A two-output widget takes both universes, beside a pro on one of them.
        {{"--usb", "DX1=dual", "--usb", "P=pro:1"},
         [](UsbSettings& u) { u.interfaces = {{"DX1", UsbKind::Dual, 0}, {"P", UsbKind::Pro, 1}}; }},
        {{"--usb-list"}, [](UsbSettings& u) { u.list = true; }},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse(c.args);
        ASSERT_EQ(result.action, CommandLineResult::Action::Run) << joined(c.args) << "\n" << result.error;
        BridgeOptions expected;
        c.expect(expected.usb);
        EXPECT_EQ(describe(result.options), describe(expected)) << joined(c.args);
    }
}

TEST(CommandLine, RefusesWrongUseOfTheUsbInterfaces)
{
    const std::string form = "(SERIAL=KIND[:UNIVERSE], KIND lumeto, pro, open or dual)";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--usb", "EN1"}, "bad value for --usb: 'EN1' " + form},
        {{"--usb", "EN1=dmx:1"}, "bad value for --usb: 'EN1=dmx:1' " + form},
        {{"--usb", "=pro:1"},
         "bad value for --usb: '=pro:1' (a serial number of 1 to 63 printable characters without spaces)"},
        {{"--usb", "EN 1=pro:1"},
         "bad value for --usb: 'EN 1=pro:1' (a serial number of 1 to 63 printable characters without spaces)"},
        {{"--usb", "EN1=pro"}, "bad value for --usb: 'EN1=pro' (pro takes one universe: :1 or :2)"},
        {{"--usb", "EN1=open"}, "bad value for --usb: 'EN1=open' (open takes one universe: :1 or :2)"},
        {{"--usb", "EN1=open:"}, "bad value for --usb: 'EN1=open:' (a universe 1 or 2 after the colon)"},
        {{"--usb", "EN1=open:3"}, "bad value for --usb: 'EN1=open:3' (a universe 1 or 2)"},
        {{"--usb", "EN1=pro:01x"}, "bad value for --usb: 'EN1=pro:01x' (a universe 1 or 2)"},
        {{"--usb", "EN1=lumeto:1"},
         "bad value for --usb: 'EN1=lumeto:1' (lumeto takes both universes, so no universe)"},
        {{"--usb", "EN1=dual:2"}, "bad value for --usb: 'EN1=dual:2' (dual takes both universes, so no universe)"},
        {{"--usb", "A=dual", "--usb", "B=dual"}, "--usb: A and B are both dual interfaces of both universes"},
        {{"--usb", "EN1=pro:1", "--usb", "EN1=open:2"}, "--usb: the serial number EN1 is given twice"},
        {{"--usb", "EN1=pro:1", "--usb", "EN2=pro:1"}, "--usb: EN1 and EN2 are both pro interfaces of universe 1"},
        {{"--usb", "A=open:2", "--usb", "B=open:2"}, "--usb: A and B are both open interfaces of universe 2"},
        {{"--usb", "A=lumeto", "--usb", "B=lumeto"}, "--usb: A and B are both lumeto interfaces of both universes"},
        // Of the first interface that clashes, the earliest one it clashes with.
        {{"--usb", "A=pro:1", "--usb", "B=pro:2", "--usb", "B=pro:1"},
         "--usb: A and B are both pro interfaces of universe 1"},
        {{"--usb", "A=pro:1", "--usb", "B=open:1", "--usb", "A=open:1"}, "--usb: the serial number A is given twice"},
        {{"--usb", "A=pro:1", "--usb", "B=open:1", "--usb", "C=pro:2", "--usb", "B=pro:2"},
         "--usb: the serial number B is given twice"},
        {{"--usb", "A=open:1", "--usb-rate", "45"}, "bad value for --usb-rate: '45' (frames a second, 1..44)"},
        {{"--usb", "A=open:1", "--usb-rate", "0"}, "bad value for --usb-rate: '0' (frames a second, 1..44)"},
        {{"--usb", "A=open:1", "--usb-rate", "40.5"}, "bad value for --usb-rate: '40.5' (frames a second, 1..44)"},
        {{"--usb-rate", "30"}, "--usb-rate needs an open interface given with --usb"},
        {{"--usb", "A=pro:1", "--usb-rate", "30"}, "--usb-rate needs an open interface given with --usb"},
        {{"--usb"}, "--usb needs a value"},
        {{"--usb-list=x"}, "unknown argument '--usb-list=x'"},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse(c.args);
        EXPECT_EQ(result.action, CommandLineResult::Action::Exit) << joined(c.args);
        EXPECT_EQ(result.exitCode, 2) << joined(c.args);
        EXPECT_EQ(result.error, wrongUse(c.line)) << joined(c.args);
    }
}

TEST(CommandLine, HelpAndVersionEndWithZero)
{
    const CommandLineResult help = parse({"--sacn", "--help", "--sacn-priority", "999"});
    EXPECT_EQ(help.action, CommandLineResult::Action::Exit);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.error, "");
    EXPECT_EQ(help.output, Usage);
    EXPECT_EQ(parse({"-h"}).output, Usage);
    for (const char* text :
         {"usage: lumeto-bridge [--sacn] ", "--sacn-universes A,B ", "--sacn-priority N ", "--sacn-unicast ADDRESS ",
          "--sacn-preview ", "--sacn-cid UUID ", "--artnet ", "--artnet-universes A,B ", "--artnet-unicast ADDRESS ",
          "--artnet-broadcast ", "--interface ADDRESS|NAME]...", "--sacn-ttl N ", "--sacn-sync UNIVERSE ",
          "--sacn-channels UNIVERSE:RANGES]...", "--sacn-interface ADDRESS|NAME]...", "--artnet-sync ",
          "--artnet-interface ADDRESS|NAME]...", "--usb SERIAL=KIND[:UNIVERSE]", "--usb-rate HZ ",
          "--usb-list ", "--settings FILE ", "--help ", "--version ", "2 wrong use"})
        EXPECT_NE(Usage.find(text), std::string::npos) << text;

    const CommandLineResult version = parse({"--version"});
    EXPECT_EQ(version.action, CommandLineResult::Action::Exit);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "lumeto-bridge " LUMETO_VERSION "\n");
}

// Each row is found by its identifier and by its name, and by no other: a row copied for a new
// option and left with the old one's id or name would shadow it.
TEST(CommandLine, EachOptionHasARowOfItsOwn)
{
    for (const OptionRow& option : BridgeOptionTable()) {
        EXPECT_EQ(&BridgeOption(option.id), &option) << option.name;
        EXPECT_EQ(FindBridgeOption(option.name), &option) << option.name;
    }
}

// --settings names the file before anything else is read: the options need it first.
TEST(CommandLine, SettingsNamesTheFileAndIsNoSettingOfTheOutputs)
{
    const CommandLineResult named = parse({"--settings", "stage.ini", "--sacn", "--settings=other.ini"});
    ASSERT_EQ(named.action, CommandLineResult::Action::Run) << named.error;
    EXPECT_EQ(named.settingsFile, "other.ini");
    EXPECT_TRUE(named.options == parse({"--sacn"}).options);
    EXPECT_EQ(parse({"--sacn"}).settingsFile, "");

    // Split, the line is not read beyond --settings: its options may need the file's.
    const std::vector<std::string> args{"lumeto-bridge", "--sacn-priority", "150", "--settings", "stage.ini"};
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    const CommandLineResult split = SplitCommandLine(int(argv.size()), argv.data());
    ASSERT_EQ(split.action, CommandLineResult::Action::Run) << split.error;
    EXPECT_EQ(split.settingsFile, "stage.ini");
    ASSERT_EQ(split.given.size(), 2u);
    EXPECT_EQ(split.given[0].name, "sacn-priority");
    EXPECT_EQ(split.given[0].value, "150");
    EXPECT_EQ(parse({"--sacn-priority", "150"}).error, WrongUseText("--sacn-priority needs --sacn"));

    const CommandLineResult empty = parse({"--sacn", "--settings", ""});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.error, WrongUseText("bad value for --settings: '' (the name of a file)"));
    EXPECT_EQ(parse({"--settings"}).error, WrongUseText("--settings needs a value"));
}

TEST(CommandLine, ReadsTheShowPlayersAndRefusesTheirWrongUse)
{
    const CommandLineResult none = parse({});
    EXPECT_EQ(none.options.showPlayers, ShowPlayerSettings{}) << "every address, no main";

    const CommandLineResult allowed = parse({"--allow", "198.18.7.0/24", "--allow", "198.19.1.3"});
    ASSERT_EQ(allowed.action, CommandLineResult::Action::Run) << allowed.error;
    EXPECT_EQ(allowed.options.showPlayers.allow,
              (std::vector<AllowedNetwork>{{0xC6120700, 24}, {0xC6130103, 32}}));

    const CommandLineResult pair = parse({"--main", "198.18.7.2", "--backup", "198.18.7.3", "--failover", "100"});
    ASSERT_EQ(pair.action, CommandLineResult::Action::Run) << pair.error;
    EXPECT_EQ(pair.options.showPlayers.main, 0xC6120702u);
    EXPECT_EQ(pair.options.showPlayers.backup, 0xC6120703u);
    EXPECT_EQ(pair.options.showPlayers.failoverMs, 100);
    EXPECT_EQ(parse({"--main", "198.18.7.2"}).options.showPlayers.failoverMs, 1000);

    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--allow", "198.18.7.5/24"},
         "bad value for --allow: '198.18.7.5/24' (the network's address with the bits beyond /24 cleared: "
         "198.18.7.0/24)"},
        {{"--allow", "198.18.7"},
         "bad value for --allow: '198.18.7' (an IPv4 address such as 198.18.7.2, or a network such as "
         "198.18.7.0/24)"},
        {{"--allow", "255.255.255.255"},
         "bad value for --allow: '255.255.255.255' (the address of a show player, not 0.0.0.0, a broadcast or a "
         "multicast address)"},
        {{"--main", "239.255.0.1"}, "bad value for --main: '239.255.0.1' (a unicast IPv4 address such as 198.18.1.20)"},
        {{"--main", "198.18.7.2", "--failover", "99"},
         "bad value for --failover: '99' (milliseconds 100..60000)"},
        {{"--main", "198.18.7.2", "--failover", "60001"},
         "bad value for --failover: '60001' (milliseconds 100..60000)"},
        {{"--backup", "198.18.7.3"}, "--backup needs --main"},
        {{"--failover", "2000"}, "--failover needs --main"},
        {{"--main", "198.18.7.2", "--backup", "198.18.7.2"}, "--backup needs another address than --main"},
        {{"--allow", "198.18.7.0/24", "--main", "198.18.7.2"},
         "--allow cannot go together with --main: the main and the backup are then the only show players"},
    };
    for (const Case& c : cases) {
        const CommandLineResult result = parse(c.args);
        EXPECT_EQ(result.exitCode, 2) << joined(c.args);
        EXPECT_EQ(result.error, wrongUse(c.line)) << joined(c.args);
    }

    // At most 64 networks: each is a test of every connection and datagram.
    std::vector<std::string> args;
    for (int i = 0; i < 64; ++i)
        args.insert(args.end(), {"--allow", "198.18." + std::to_string(i) + ".0/24"});
    EXPECT_EQ(parse(args).action, CommandLineResult::Action::Run);
    args.insert(args.end(), {"--allow", "198.19.0.0/24"});
    EXPECT_EQ(parse(args).error, wrongUse("--allow: at most 64 addresses or networks (65 given)"));
}
