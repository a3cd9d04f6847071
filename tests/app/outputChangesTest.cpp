// Which outputs new options stop and start, each case as two command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/commandLineOf.h"
#include "app/outputChanges.h"

namespace {

using Args = std::vector<std::string>;

std::vector<std::string> texts(const std::vector<OutputKey>& keys)
{
    std::vector<std::string> lines;
    for (const OutputKey& key : keys)
        lines.push_back(OutputKeyText(key));
    return lines;
}

struct Case {
    const char* what;
    Args before;
    Args after;
    std::vector<std::string> stop;
    std::vector<std::string> start;
};

TEST(OutputChanges, StopAndStartOnlyTheOutputsWhoseSettingsChanged)
{
    const std::string sacnHere = "sACN on this PC's address";
    const std::string artnetHere = "Art-Net on this PC's address";
    const Args both = {"--sacn", "--artnet"};
    const auto with = [](Args args, const Args& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<Case> cases = {
        {"nothing on, nothing changed", {}, {}, {}, {}},
        {"the same options", both, both, {}, {}},
        {"sACN switched on", {}, {"--sacn"}, {}, {sacnHere}},
        {"Art-Net switched off", both, {"--sacn"}, {artnetHere}, {}},
        {"sACN's priority", both, with(both, {"--sacn-priority", "150"}), {sacnHere}, {sacnHere}},
        {"sACN's universes", {"--sacn"}, {"--sacn", "--sacn-universes", "3,4"}, {sacnHere}, {sacnHere}},
        {"sACN's TTL", both, with(both, {"--sacn-ttl", "2"}), {sacnHere}, {sacnHere}},
        {"sACN's channels", both, with(both, {"--sacn-channels", "1:1-10"}), {sacnHere}, {sacnHere}},
        {"sACN's CID", both, with(both, {"--sacn-cid", "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}), {sacnHere},
         {sacnHere}},
        {"Art-Net's nodes given", both, with(both, {"--artnet-unicast", "198.18.2.31"}), {artnetHere}, {artnetHere}},
        {"Art-Net's sync", both, with(both, {"--artnet-sync"}), {artnetHere}, {artnetHere}},
        {"the network hold: both protocols", both, with(both, {"--network-hold", "5"}), {sacnHere, artnetHere},
         {sacnHere, artnetHere}},
        {"an interface added", with(both, {"--interface", "lo", "--interface", "eth1"}),
         with(both, {"--interface", "lo", "--interface", "eth1", "--interface", "eth2"}), {},
         {"sACN on eth2", "Art-Net on eth2"}},
        {"a second interface: the first's outputs name theirs from then on", with(both, {"--interface", "lo"}),
         with(both, {"--interface", "lo", "--interface", "eth1"}), {"sACN on lo", "Art-Net on lo"},
         {"sACN on lo", "sACN on eth1", "Art-Net on lo", "Art-Net on eth1"}},
        {"interfaces in another order", with(both, {"--interface", "lo", "--interface", "eth1"}),
         with(both, {"--interface", "eth1", "--interface", "lo"}), {}, {}},
        {"the default interface named", {"--sacn"}, {"--sacn", "--interface", "eth1"}, {sacnHere}, {"sACN on eth1"}},
        {"sACN's own interface keeps it off --interface's",
         with(both, {"--sacn-interface", "eth1", "--interface", "lo"}),
         with(both, {"--sacn-interface", "eth1", "--interface", "eth2"}), {"Art-Net on lo"}, {"Art-Net on eth2"}},
        {"sACN given its own interface", with(both, {"--interface", "lo"}),
         with(both, {"--interface", "lo", "--sacn-interface", "eth1"}), {"sACN on lo", "Art-Net on lo"},
         {"sACN on eth1", "Art-Net on lo"}},
        {"one of two interfaces left: the other's lines no longer name it",
         with(both, {"--sacn-interface", "eth1", "--artnet-interface", "eth2"}),
         with(both, {"--sacn-interface", "eth1", "--artnet-interface", "eth1"}), {"sACN on eth1", "Art-Net on eth2"},
         {"sACN on eth1", "Art-Net on eth1"}},
        {"a USB interface named", {}, {"--usb", "EN1=pro:1"}, {}, {"USB EN1"}},
        {"a USB interface left out", {"--usb", "EN1=pro:1", "--usb", "OD2=open:2"}, {"--usb", "OD2=open:2"},
         {"USB EN1"}, {}},
        {"a USB interface's universe", {"--usb", "EN1=pro:1"}, {"--usb", "EN1=pro:2"}, {"USB EN1"}, {"USB EN1"}},
        {"a USB interface's kind", {"--usb", "EN1=pro:1"}, {"--usb", "EN1=open:1"}, {"USB EN1"}, {"USB EN1"}},
        {"the rate: open cables only", {"--usb", "EN1=pro:1", "--usb", "OD2=open:2", "--usb", "FT3=lumeto"},
         {"--usb", "EN1=pro:1", "--usb", "OD2=open:2", "--usb", "FT3=lumeto", "--usb-rate", "30"}, {"USB OD2"},
         {"USB OD2"}},
        {"USB and the network apart", {"--usb", "EN1=pro:1"}, {"--usb", "EN1=pro:1", "--sacn"}, {}, {sacnHere}},
    };
    for (const Case& c : cases) {
        const OutputChanges changes = ChangedOutputs(optionsOf(c.before), optionsOf(c.after));
        EXPECT_EQ(texts(changes.stop), c.stop) << c.what;
        EXPECT_EQ(texts(changes.start), c.start) << c.what;
        EXPECT_EQ(changes.empty(), c.stop.empty() && c.start.empty()) << c.what;
    }
}

TEST(OutputChanges, OutputsOfTheOptionsByProtocolThenUsb)
{
    const BridgeOptions options = optionsOf({"--sacn", "--artnet", "--interface", "lo", "--interface", "eth1",
                                             "--artnet-interface", "eth2", "--usb", "EN1=pro:1"});
    EXPECT_EQ(texts(OutputsOf(options)),
              (std::vector<std::string>{"sACN on lo", "sACN on eth1", "Art-Net on eth2", "USB EN1"}));
    EXPECT_TRUE(OutputsOf(BridgeOptions{}).empty());
}

}  // namespace
