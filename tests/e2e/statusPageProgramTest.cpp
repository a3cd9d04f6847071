// The status page of the real program, asked by a real HTTP client (curl) on loopback: every
// endpoint, the token rules, the Host check and the bounds, while a show player sends. The same
// cases run the Windows program under Wine (STATUS_UNDER_WINE: ./test.sh --windows).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "bridgeProcess.h"
#include "e2e/waitUntil.h"
#include "support/loopbackPeer.h"
#include "support/testProcess.h"
#include "toolRun.h"
#include "wineBridge.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The Windows program's cases have names of their own.
#if STATUS_UNDER_WINE
#define StatusPageProgram StatusPageWineProgram
#endif

namespace {

constexpr int HttpPort = 20080;

struct Answer {
    int status = 0;
    std::string body;
};

class StatusPageProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string taken;
        if (!runner::productionPortsFree(taken))
            GTEST_SKIP() << taken << " is in use; these tests need the program's own ports";
        folder_ = fs::temp_directory_path() / ("lumeto-status-" + std::to_string(testProcess::id()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        tokenFile_ = folder_ / "token";
        // Under Wine the file is named by its drive letter for the root.
        const std::string tokenArgument = STATUS_UNDER_WINE ? "Z:" + tokenFile_.string() : tokenFile_.string();
        const std::vector<std::string> arguments{"--http", std::to_string(HttpPort), "--http-token-file", tokenArgument};
        std::string error;
        if (STATUS_UNDER_WINE) {
            if (runner::windowsBuildDir().empty())
                GTEST_SKIP() << "needs the Windows build in WINDOWS_BUILD_DIR and a Wine session";
            wine_ = std::make_unique<runner::WineBridge>(runner::windowsBuildDir());
            ASSERT_TRUE(wine_->start(error, arguments)) << error;
            ASSERT_TRUE(wine_->waitUntilListening(60s)) << wine_->output();
        } else {
            ASSERT_TRUE(linux_.start(error, arguments)) << error;
            ASSERT_TRUE(linux_.waitUntilListening(20s)) << linux_.output();
        }
        ASSERT_TRUE(waitUntil([&] { return get("/api/status").status == 200; }, 20s)) << output();
        // The page's snapshot of the listeners follows within a quarter of a second.
        ASSERT_TRUE(waitUntil([&] { return status()["listeners"][1]["enabled"] == true; }, 5s));
        std::ifstream file(tokenFile_);
        std::getline(file, token_);
        ASSERT_EQ(token_.size(), 64u) << "a token of 256 bits in hexadecimal";
    }

    void TearDown() override
    {
        if (wine_ && wine_->running()) {
            EXPECT_EQ(wine_->close(30s).code, 0);
        }
        if (linux_.running()) {
            const runner::ProcessEnd end = linux_.stop(15s);
            EXPECT_TRUE(end.exited && end.code == 0) << "the program " << end.describe();
        }
        fs::remove_all(folder_);
    }

    std::string output() const { return wine_ ? wine_->output() : linux_.output(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(HttpPort) + path; }

    // curl with `options` for `path`: the status and the body.
    Answer curl(const std::string& path, std::vector<std::string> options = {}) const
    {
        std::vector<std::string> argv{"curl", "-s", "-m", "10", "-o", "-", "-w", "\n%{http_code}"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(url(path));
        const runner::ToolRun run = runner::runTool(argv, runner::ErrorStream::Apart);
        const std::size_t lastLine = run.output.rfind('\n');
        if (run.exitCode != 0 || lastLine == std::string::npos)
            return {0, run.output + run.errors};
        return {std::atoi(run.output.c_str() + lastLine + 1), run.output.substr(0, lastLine)};
    }
    Answer get(const std::string& path) const { return curl(path); }
    std::string bearer() const { return "Authorization: Bearer " + token_; }
    Answer switchOutputs(const std::string& body, std::vector<std::string> options = {}) const
    {
        options.insert(options.end(), {"-H", "Content-Type: application/json", "--data-binary", body});
        return curl("/api/outputs", options);
    }
    nlohmann::json status() const { return nlohmann::json::parse(get("/api/status").body); }

    // The status line of the answer to a request with a header of 1 MiB (curl sends none so large).
    std::string hugeHeaderAnswer() const
    {
        loopback::TcpPeer peer(HttpPort, 2000);
        const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(1 << 20, 'a');
        peer.send(request.data(), request.size());  // may fail once refused
        std::string line;
        while (line.size() < 200 && (line.size() < 2 || line.substr(line.size() - 2) != "\r\n")) {
            const auto byte = peer.receiveByte(3000);
            if (!byte)
                break;
            line += static_cast<char>(*byte);
        }
        return line.substr(0, line.find("\r\n"));
    }

    runner::ToolRun sendFrames(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{FRAME_SENDER, "--tcp", "--timeout", "5000"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runner::runTool(argv);
    }

    fs::path folder_;
    fs::path tokenFile_;
    std::string token_;
    runner::BridgeProcess linux_{BRIDGE_PROGRAM};
    std::unique_ptr<runner::WineBridge> wine_;
};

}  // namespace

TEST_F(StatusPageProgram, TokenIsMadeAtTheFirstStartForTheUserAlone)
{
    if (STATUS_UNDER_WINE)
        GTEST_SKIP() << "Windows keeps the user's files in the user's profile";
    EXPECT_EQ(fs::status(tokenFile_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(output().find("Status page: made its token in " + tokenFile_.string()), std::string::npos) << output();
}

TEST_F(StatusPageProgram, ShowsTheFramesAndTheOutputs)
{
    const runner::ToolRun sent = sendFrames({"--set", "1=255,2=128,512=9,513=7,1024=99"});
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    ASSERT_TRUE(waitUntil([&] { return status()["universes"][0][0] == 255; }, 5s)) << get("/api/status").body;
    const nlohmann::json now = status();
    EXPECT_EQ(now["universes"][0][1], 128);
    EXPECT_EQ(now["universes"][0][511], 9);
    EXPECT_EQ(now["universes"][1][0], 7);
    EXPECT_EQ(now["universes"][1][511], 99);
    ASSERT_EQ(now["showPlayers"].size(), 1u);
    EXPECT_EQ(now["showPlayers"][0]["address"], "127.0.0.1");
    EXPECT_EQ(now["showPlayers"][0]["frames"], 1);
    EXPECT_EQ(now["showPlayers"][0]["acknowledged"], 1);
    EXPECT_EQ(now["showPlayers"][0]["badChecksums"], 0);
    EXPECT_EQ(now["listeners"][0], nlohmann::json::parse(R"({"protocol":"tcp","port":20000,"enabled":true,"connections":0})"));
    EXPECT_EQ(now["outputs"]["map3d"]["on"], true);
    // Under Wine the stand-in ftd2xx.dll has an interface attached, the first one, written at
    // every tick; the Linux program finds none.
    const nlohmann::json& usb = now["outputs"]["ftdi"]["interfaces"];
    if (STATUS_UNDER_WINE) {
        ASSERT_EQ(usb.size(), 1u) << usb;
        EXPECT_EQ(usb[0]["serial"], runner::WineBridge::InterfaceSerial);
        EXPECT_EQ(usb[0]["kind"], "lumeto");
        EXPECT_EQ(usb[0]["open"], true);
        EXPECT_GT(usb[0]["writes"], 0);
        EXPECT_EQ(usb[0]["failures"], 0);
    } else {
        EXPECT_TRUE(usb.empty()) << usb;
    }

    const Answer page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Receive Data From LumetoNet</title>"), std::string::npos);

    // The metrics, read by the format's own parser.
    const Answer metrics = get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    const fs::path metricsFile = folder_ / "metrics.txt";
    std::ofstream(metricsFile, std::ios::binary) << metrics.body;
    const runner::ToolRun parsed = runner::runTool({"/usr/bin/python3", PROMETHEUS_TEXT, metricsFile.string()});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output << "\n" << metrics.body;
    for (const char* sample : {"lumeto_bridge_frames_total counter {address=127.0.0.1,protocol=tcp} 1\n",
                               "lumeto_bridge_acknowledged_total counter {address=127.0.0.1,protocol=tcp} 1\n",
                               "lumeto_bridge_bad_checksums_total counter {address=127.0.0.1,protocol=tcp} 0\n",
                               "lumeto_bridge_output_on gauge {output=ftdi} 1\n",
                               "lumeto_bridge_listener_enabled gauge {port=20000,protocol=tcp} 1\n"})
        EXPECT_NE(parsed.output.find(sample), std::string::npos) << sample << "in:\n" << parsed.output;
    EXPECT_NE(parsed.output.find("lumeto_bridge_last_frame_age_seconds gauge {address=127.0.0.1,protocol=tcp} "),
              std::string::npos);
    if (STATUS_UNDER_WINE) {
        const std::string serial = runner::WineBridge::InterfaceSerial;
        for (const std::string& sample : {"lumeto_bridge_usb_open gauge {kind=lumeto,serial=" + serial + "} 1\n",
                                          "lumeto_bridge_usb_write_failures_total counter {serial=" + serial + "} 0\n",
                                          "lumeto_bridge_usb_writes_total counter {serial=" + serial + "} "})
            EXPECT_NE(parsed.output.find(sample), std::string::npos) << sample << "in:\n" << parsed.output;
    }
}

TEST_F(StatusPageProgram, OnlyTheTokenSwitchesAndTheWindowFollows)
{
    EXPECT_EQ(switchOutputs(R"({"ftdi": false})").status, 401);
    EXPECT_EQ(switchOutputs(R"({"ftdi": false})", {"-H", "Authorization: Bearer " + std::string(64, '0')}).status, 401);
    EXPECT_EQ(switchOutputs(R"({"ftdi": false})", {"-b", "bridge_token=wrong"}).status, 401);
    EXPECT_EQ(status()["outputs"]["ftdi"]["on"], true);
    const Answer right = switchOutputs(R"({"ftdi": false, "map3d": false})", {"-H", bearer()});
    EXPECT_EQ(right.status, 200) << right.body;
    EXPECT_TRUE(waitUntil([&] { return status()["outputs"]["ftdi"]["on"] == false; }, 2s));
    EXPECT_EQ(status()["outputs"]["map3d"]["on"], false);
    // The page's way: the token kept in its cookie.
    const std::string jar = (folder_ / "cookies").string();
    const Answer login = curl("/login", {"-c", jar, "--data-binary", "token=" + token_});
    EXPECT_EQ(login.status, 303);
    EXPECT_EQ(switchOutputs(R"({"map3d": true})", {"-b", jar}).status, 200);
    EXPECT_TRUE(waitUntil([&] { return status()["outputs"]["map3d"]["on"] == true; }, 2s));
    EXPECT_EQ(status()["outputs"]["ftdi"]["on"], false);
}

TEST_F(StatusPageProgram, RefusesOtherHostsPathsMethodsAndWhatIsTooLarge)
{
    EXPECT_EQ(curl("/", {"-H", "Host: rebound.example:" + std::to_string(HttpPort)}).status, 421);
    EXPECT_EQ(get("/nowhere").status, 404);
    EXPECT_EQ(curl("/api/status", {"-X", "DELETE"}).status, 405);
    EXPECT_EQ(curl("/api/status", {"--data-binary", "x"}).status, 405);
    const Answer head = curl("/api/status", {"-D", "-", "-H", "Origin: http://elsewhere.example"});
    EXPECT_EQ(head.body.find("Access-Control-"), std::string::npos);

    const fs::path bigHeader = folder_ / "header";
    std::ofstream(bigHeader, std::ios::binary) << "X-Big: " << std::string(60000, 'a') << "\n";
    EXPECT_EQ(curl("/api/status", {"-H", "@" + bigHeader.string()}).status, 431);
    EXPECT_EQ(hugeHeaderAnswer(), "HTTP/1.1 431 Request Header Fields Too Large");
    const fs::path bigBody = folder_ / "body";
    std::ofstream(bigBody, std::ios::binary) << std::string(100 * 1024, ' ');
    EXPECT_EQ(curl("/api/outputs", {"-H", bearer(), "-H", "Content-Type: application/json", "-H", "Expect:",
                                    "--data-binary", "@" + bigBody.string()}).status, 413);
    EXPECT_EQ(get("/api/status").status, 200) << "and it still answers";
}

TEST_F(StatusPageProgram, EveryFrameIsAcknowledgedWhileTheServerIsBesieged)
{
    std::atomic<bool> sending{true};
    runner::ToolRun player;
    std::thread showPlayer([&] {
        player = sendFrames({"--ramp", "--count", "300", "--rate", "50"});
        sending = false;
    });
    // A burst of 300 requests, 8 at once; then a huge header, and 100 connections that idle:
    // sixteen are served until their 5 s are up, the others are closed at once.
    std::vector<std::string> burst{"curl", "-s", "-m", "20", "-Z", "--parallel-max", "8", "-o", "/dev/null",
                                   "-w", "%{http_code}\n"};
    for (int i = 0; i < 300; ++i)
        burst.push_back(url(i % 3 == 0 ? "/metrics" : "/api/status"));
    const runner::ToolRun answered = runner::runTool(burst, runner::ErrorStream::Apart);
    int ok = 0;
    for (std::size_t at = 0; (at = answered.output.find("200\n", at)) != std::string::npos; at += 4)
        ++ok;
    EXPECT_EQ(ok, 300) << answered.output;
    EXPECT_EQ(hugeHeaderAnswer(), "HTTP/1.1 431 Request Header Fields Too Large");
    std::vector<std::unique_ptr<loopback::TcpPeer>> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(std::make_unique<loopback::TcpPeer>(HttpPort, 2000));
    showPlayer.join();
    EXPECT_EQ(player.exitCode, 0) << player.output;
    EXPECT_NE(player.output.find("sent 300 acknowledged 300 lost 0 wrong 0"), std::string::npos) << player.output;
    EXPECT_TRUE(waitUntil([&] { return get("/api/status").status == 200; }, 10s)) << "once the idle ones are gone";
    EXPECT_EQ(status()["showPlayers"][0]["acknowledged"], 300);
}
