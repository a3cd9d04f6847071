// Fuzz target: the bridge's command line from arguments of any bytes (separated by NUL bytes, as
// the system hands them over). Checks that every line either runs with each setting within its
// range and each list within its bound, or ends with code 0 and its text, or with code 2 and one
// line followed by the line that points to --help; and that every argument ParseIpv4 reads is
// written back by Ipv4Text as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "invariant.h"
#include "netdmx/ipv4.h"

namespace {

CommandLineResult parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"lumeto-bridge"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return ParseCommandLine(int(argv.size()), argv.data());
}

bool unicastOnly(const std::vector<netdmx::Ipv4>& addresses)
{
    return std::none_of(addresses.begin(), addresses.end(), [](netdmx::Ipv4 address) {
        return address == 0 || address == 0xFFFFFFFF || address >> 28 == 0xE;
    });
}

void checkRun(const CommandLineResult& result)
{
    if (result.exitCode != 0 || !result.error.empty() || !result.output.empty())
        invariantBroken("a line that runs comes with an exit code or text");
    const SacnSettings& sacn = result.options.sacn;
    const ArtnetSettings& artnet = result.options.artnet;
    for (const std::uint16_t universe : sacn.universes)
        if (universe < 1 || universe > 63999)
            invariantBroken("sACN universe outside 1..63999");
    for (const std::uint16_t portAddress : artnet.portAddresses)
        if (portAddress > 32767)
            invariantBroken("Art-Net Port-Address outside 0..32767");
    if (sacn.universes[0] == sacn.universes[1] || artnet.portAddresses[0] == artnet.portAddresses[1])
        invariantBroken("universe 1 and 2 on the same number");
    if (sacn.priority < 0 || sacn.priority > 200)
        invariantBroken("sACN priority outside 0..200");
    if (!unicastOnly(sacn.unicast) || !unicastOnly(artnet.unicast))
        invariantBroken("a unicast destination that is none");
    if (artnet.broadcast && !artnet.unicast.empty())
        invariantBroken("Art-Net broadcast together with unicast");
    if (sacn.ttl < 1 || sacn.ttl > 255)
        invariantBroken("sACN TTL outside 1..255");
    if (sacn.syncUniverse && (*sacn.syncUniverse < 1 || *sacn.syncUniverse > 63999))
        invariantBroken("sACN synchronisation universe outside 1..63999");
    for (const auto& claimed : sacn.claimed)
        if (claimed && claimed->none())
            invariantBroken("a claim of no channel");
    const SacnSettings sacnDefaults;
    const bool sacnSet = sacn.universes != sacnDefaults.universes || sacn.priority != sacnDefaults.priority ||
                         !sacn.unicast.empty() || sacn.preview || sacn.cid || sacn.ttl != sacnDefaults.ttl ||
                         sacn.syncUniverse || sacn.claimed[0] || sacn.claimed[1] || !sacn.interfaces.empty();
    const ArtnetSettings artnetDefaults;
    const bool artnetSet = artnet.portAddresses != artnetDefaults.portAddresses || !artnet.unicast.empty() ||
                           artnet.broadcast || artnet.sync || !artnet.interfaces.empty();
    if ((sacnSet && !sacn.on) || (artnetSet && !artnet.on))
        invariantBroken("a setting of an output that is off");
    const std::vector<std::string>& interfaces = result.options.interfaces;
    if (interfaces.size() > 16 || sacn.interfaces.size() > 16 || artnet.interfaces.size() > 16 ||
        sacn.unicast.size() > 64 || artnet.unicast.size() > 64 || result.options.usb.interfaces.size() > 16)
        invariantBroken("more interfaces or receivers than an output takes");
    if (!interfaces.empty() && !(sacn.on && sacn.interfaces.empty()) && !(artnet.on && artnet.interfaces.empty()))
        invariantBroken("an interface that no network output takes");
    for (const std::vector<std::string>* list : {&interfaces, &sacn.interfaces, &artnet.interfaces})
        for (std::size_t i = 0; i < list->size(); ++i)
            if (std::count(list->begin(), list->end(), (*list)[i]) != 1)
                invariantBroken("an interface given twice");

    const HttpSettings& statusPage = result.options.http;
    if (statusPage.listen && (statusPage.listen->port < 1 || statusPage.listen->port > 65535 ||
                              !netdmx::ParseIpv4(statusPage.listen->address)))
        invariantBroken("a status page's address that is no IPv4 address and port");

    const UsbSettings& usb = result.options.usb;
    if (usb.openRate < 1 || usb.openRate > 44)
        invariantBroken("a rate of open interfaces outside 1..44");
    for (std::size_t i = 0; i < usb.interfaces.size(); ++i) {
        const UsbInterfaceSetting& a = usb.interfaces[i];
        if (a.serial.empty() || (a.kind == UsbKind::Lumeto) != (a.universe == 0) || a.universe < 0 || a.universe > 2)
            invariantBroken("an interface without a serial number or with a wrong universe");
        for (std::size_t j = 0; j < i; ++j) {
            const UsbInterfaceSetting& b = usb.interfaces[j];
            if (a.serial == b.serial || (a.kind == b.kind && a.universe == b.universe))
                invariantBroken("a serial number twice, or a universe on two interfaces of one kind");
        }
    }
}

void checkExit(const CommandLineResult& result)
{
    if (result.exitCode == 0) {
        if (result.output.empty() || !result.error.empty())
            invariantBroken("--help or --version without its text, or with an error");
        return;
    }
    const std::string moreInformation = "Run with --help for more information.\n";
    const std::string prefix = "lumeto-bridge: ";
    const std::size_t lineEnd = result.error.find('\n');
    if (result.exitCode != 2 || !result.output.empty() || result.error.compare(0, prefix.size(), prefix) != 0 ||
        lineEnd == std::string::npos || result.error.compare(lineEnd + 1, std::string::npos, moreInformation) != 0)
        invariantBroken("wrong use is not exit code 2 with one line and the line that points to --help");
    if (std::any_of(result.error.begin(), result.error.begin() + std::ptrdiff_t(lineEnd),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        invariantBroken("a control character in the line about wrong use");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] == 0)
            args.emplace_back();
        else
            args.back() += char(data[at]);
    }
    if (size == 0)
        args.clear();

    const CommandLineResult result = parse(args);
    if (result.action == CommandLineResult::Action::Run)
        checkRun(result);
    else
        checkExit(result);

    for (const std::string& arg : args) {
        const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(arg);
        if (address && netdmx::Ipv4Text(*address) != arg)
            invariantBroken("ParseIpv4 read an address that Ipv4Text writes otherwise");
    }
    return 0;
}
