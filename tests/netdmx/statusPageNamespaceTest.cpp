// The status page's token rules at a test host's address: the real program in the bridge side's
// namespace with --http 0.0.0.0:20080, asked with curl from the node side (198.18.x.2) and from its
// own loopback. Listening beyond loopback, nothing shows without the token, from anywhere; the
// token comes by header or by the page's cookie; the Host must be an address. Needs root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridgeInNamespace.h"
#include "support/testProcess.h"
#include "testNetwork.h"

using namespace netdmxTest;
namespace fs = std::filesystem;

namespace {

constexpr char Token[] = "a-token-of-our-own-written-by-hand-0123456789";

class StatusPageAtATestHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = TestNetwork::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        std::string error;
        ASSERT_TRUE(network_.create(error)) << error;
        folder_ = fs::temp_directory_path() / ("lumeto-status-ns-" + std::to_string(testProcess::id()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "token") << Token << "\n";
        bridge_ = linuxBridgeIn(network_.bridgeSide().ns, BRIDGE_PROGRAM);
        ASSERT_TRUE(bridge_->start({"--http", "0.0.0.0:20080", "--http-token-file", (folder_ / "token").string()},
                                   error))
            << error;
        ASSERT_TRUE(bridge_->waitUntilListening(error)) << error;
    }
    void TearDown() override
    {
        if (bridge_ && bridge_->running()) {
            EXPECT_EQ(bridge_->stop(std::chrono::seconds(15)).code, 0);
        }
        fs::remove_all(folder_);
    }

    // The status of curl's request from namespace `ns` to `address`.
    int status(const std::string& ns, const std::string& address, const std::string& path,
               std::vector<std::string> options = {}) const
    {
        std::vector<std::string> argv{"curl", "-s", "-m", "10", "-o", "/dev/null", "-w", "%{http_code}"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("http://" + address + ":20080" + path);
        const runner::ToolRun run = network_.run(ns, argv);
        return std::atoi(run.output.c_str());
    }

    TestNetwork network_;
    fs::path folder_;
    std::unique_ptr<BridgeInNamespace> bridge_;
};

}  // namespace

TEST_F(StatusPageAtATestHost, NothingShowsWithoutTheTokenFromTheNetworkOrFromLoopback)
{
    const std::string node = network_.nodeSide().ns;
    const std::string bridgeAddress = network_.bridgeSide().address;
    const std::string bearer = std::string("Authorization: Bearer ") + Token;
    for (const auto& [ns, address] : {std::pair{node, bridgeAddress}, std::pair{network_.bridgeSide().ns,
                                                                                std::string("127.0.0.1")}}) {
        for (const char* path : {"/", "/api/status", "/metrics"}) {
            EXPECT_EQ(status(ns, address, path), 401) << address << path;
            EXPECT_EQ(status(ns, address, path, {"-H", "Authorization: Bearer wrong"}), 401) << address << path;
            EXPECT_EQ(status(ns, address, path, {"-H", bearer}), 200) << address << path;
        }
        EXPECT_EQ(status(ns, address, "/nowhere"), 401) << "not even which paths there are";
        EXPECT_EQ(status(ns, address, "/api/outputs", {"-H", "Content-Type: application/json", "--data-binary",
                                                       R"({"ftdi": false})"}),
                  401);
    }
    // The page's way: the token once, then its cookie.
    const std::string jar = (folder_ / "cookies").string();
    EXPECT_EQ(status(node, bridgeAddress, "/login", {"-c", jar, "--data-binary", "token=wrong"}), 401);
    EXPECT_EQ(status(node, bridgeAddress, "/login", {"-c", jar, "--data-binary", std::string("token=") + Token}), 303);
    EXPECT_EQ(status(node, bridgeAddress, "/", {"-b", jar}), 200);
    // A name that someone's DNS points here is refused, token or not.
    EXPECT_EQ(status(node, bridgeAddress, "/api/status", {"-H", bearer, "-H", "Host: rebound.example:20080"}), 421);
    EXPECT_EQ(status(node, bridgeAddress, "/api/status", {"-H", bearer, "-H", "Host: localhost:20080"}), 200);
    EXPECT_NE(bridge_->output().find("Status page: http://"), std::string::npos) << bridge_->output();
}
