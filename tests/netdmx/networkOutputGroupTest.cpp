// Which output goes on which interface: one per interface named, each with the protocols that
// name it.
#include "netdmx/networkOutputGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    std::string interface;
    bool sacn;
    bool artnet;
};

struct Case {
    const char* name;
    bool sacnOn;
    bool artnetOn;
    std::vector<std::string> sacnInterfaces;
    std::vector<std::string> artnetInterfaces;
    std::vector<Expected> outputs;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SetupsPerInterface : public testing::TestWithParam<Case> {};

TEST_P(SetupsPerInterface, GiveEachInterfaceTheProtocolsThatNameIt)
{
    const Case& c = GetParam();
    netdmx::NetworkSetup protocols;
    if (c.sacnOn)
        protocols.sacn.emplace().sourceName = "Bridge";
    if (c.artnetOn)
        protocols.artnet.emplace().portAddresses = {3, 4};
    protocols.hold = std::chrono::seconds(10);
    const std::vector<netdmx::NetworkSetup> setups =
        netdmx::SetupsPerInterface(protocols, c.sacnInterfaces, c.artnetInterfaces);
    ASSERT_EQ(setups.size(), c.outputs.size());
    for (std::size_t i = 0; i < setups.size(); ++i) {
        const netdmx::NetworkSetup& setup = setups[i];
        EXPECT_EQ(setup.interface, c.outputs[i].interface) << i;
        EXPECT_EQ(setup.sacn.has_value(), c.outputs[i].sacn) << i;
        EXPECT_EQ(setup.artnet.has_value(), c.outputs[i].artnet) << i;
        if (setup.sacn) {
            EXPECT_EQ(setup.sacn->sourceName, "Bridge");
        }
        if (setup.artnet) {
            EXPECT_EQ(setup.artnet->portAddresses, (std::array<std::uint16_t, 2>{3, 4}));
        }
        EXPECT_EQ(setup.hold, protocols.hold);
        EXPECT_EQ(setup.severalInterfaces, setups.size() > 1) << i;
        EXPECT_EQ(setup.saysHold, i == 0) << i << ": only one says when the input is held";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupsPerInterface,
    testing::Values(
        Case{"DefaultInterfaceForBoth", true, true, {""}, {""}, {{"", true, true}}},
        Case{"OneInterfaceForBoth", true, true, {"eth1"}, {"eth1"}, {{"eth1", true, true}}},
        Case{"PrimaryAndBackupNetworks", true, true, {"eth1", "eth2"}, {"eth1", "eth2"},
             {{"eth1", true, true}, {"eth2", true, true}}},
        Case{"EachProtocolItsOwn", true, true, {"eth1"}, {"198.18.5.1"},
             {{"eth1", true, false}, {"198.18.5.1", false, true}}},
        Case{"SacnOnTwoArtNetOnOne", true, true, {"eth1", "eth2"}, {"eth2"},
             {{"eth1", true, false}, {"eth2", true, true}}},
        Case{"ArtNetFirstNamesComeAfterSacns", true, true, {"eth2"}, {"eth1", "eth2"},
             {{"eth2", true, true}, {"eth1", false, true}}},
        Case{"AProtocolOffNamesNone", false, true, {"eth1", "eth2"}, {"eth3"}, {{"eth3", false, true}}},
        Case{"SacnAloneOnTwo", true, false, {"eth1", "eth2"}, {""}, {{"eth1", true, false}, {"eth2", true, false}}},
        Case{"NamedTwiceCountsOnce", true, true, {"eth1", "eth1"}, {"eth1"}, {{"eth1", true, true}}},
        Case{"NeitherOn", false, false, {"eth1"}, {"eth1"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
