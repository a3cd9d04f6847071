// The network outputs in /metrics and /api/status: each card's packets, in all and by universe,
// as counters, and the Art-Net nodes found on each card, not all of them on every card.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/metricsText.h"
#include "http/statusJson.h"

using namespace http;

namespace {

StatusSnapshot twoCards()
{
    StatusSnapshot status;
    status.outputs.network = {
        {"artnet", "eth1", "198.18.0.1", "sending", "", 44, 1200, {1000, 150}, {0, 1}, 1},
        {"artnet", "eth2", "198.19.0.1", "sending", "", 44, 900, {700, 0}, {0, 1}, 2},
        {"sacn", "eth1", "198.18.0.1", "sending", "", 88, 2000, {990, 990}, {11, 12}, 0},
    };
    return status;
}

TEST(NetworkMetrics, CountEachCardsPacketsInAllAndByUniverseAndItsOwnNodes)
{
    const std::string text = MetricsText(twoCards());
    for (const char* line : {
             "# TYPE lumeto_bridge_network_packets_total counter\n",
             "lumeto_bridge_network_packets_total{protocol=\"artnet\",interface=\"eth1\"} 1200\n",
             "lumeto_bridge_network_packets_total{protocol=\"artnet\",interface=\"eth2\"} 900\n",
             "# TYPE lumeto_bridge_network_universe_packets_total counter\n",
             "lumeto_bridge_network_universe_packets_total{protocol=\"artnet\",interface=\"eth1\",universe=\"0\"} 1000\n",
             "lumeto_bridge_network_universe_packets_total{protocol=\"artnet\",interface=\"eth1\",universe=\"1\"} 150\n",
             "lumeto_bridge_network_universe_packets_total{protocol=\"artnet\",interface=\"eth2\",universe=\"1\"} 0\n",
             "lumeto_bridge_network_universe_packets_total{protocol=\"sacn\",interface=\"eth1\",universe=\"12\"} 990\n",
             "lumeto_bridge_artnet_nodes{interface=\"eth1\"} 1\n",
             "lumeto_bridge_artnet_nodes{interface=\"eth2\"} 2\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
    EXPECT_EQ(text.find("lumeto_bridge_artnet_nodes{interface=\"eth1\"} 3"), std::string::npos);
}

TEST(NetworkMetrics, TheStatusShowsTheSameCounts)
{
    const nlohmann::json network = nlohmann::json::parse(StatusJson(twoCards()))["outputs"]["network"];
    ASSERT_EQ(network.size(), 3u);
    EXPECT_EQ(network[0]["packets"], 1200);
    EXPECT_EQ(network[0]["universePackets"], nlohmann::json::parse("[1000, 150]"));
    EXPECT_EQ(network[0]["nodes"], 1);
    EXPECT_EQ(network[1]["nodes"], 2);
    EXPECT_EQ(network[2]["universePackets"], nlohmann::json::parse("[990, 990]"));
    EXPECT_FALSE(network[2].contains("nodes")) << "sACN finds no nodes";
}

}  // namespace
