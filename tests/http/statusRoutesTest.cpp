// What the server answers, by path, method, Host and token, on loopback and beyond it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/statusRoutes.h"

using namespace http;

namespace {

constexpr char Token[] = "0123456789abcdef0123456789abcdef";

class Routes : public ::testing::Test {
protected:
    Site site(const std::string& address)
    {
        Site s{address, 8080, Token, {}};
        s.sources.snapshot = [this] { return snapshot_; };
        s.sources.switchOutputs = [this](const OutputsSwitch& asked) { switched_.push_back(asked); };
        return s;
    }
    static Request request(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> headers = {},
                           std::string body = "")
    {
        Request r;
        r.method = std::move(method);
        r.path = std::move(path);
        r.headers = std::move(headers);
        if (std::none_of(r.headers.begin(), r.headers.end(), [](const auto& h) { return h.first == "host"; }))
            r.headers.emplace_back("host", "localhost:8080");
        r.body = std::move(body);
        return r;
    }

    StatusSnapshot snapshot_;
    std::vector<OutputsSwitch> switched_;
};

const std::pair<std::string, std::string> Bearer{"authorization", std::string("Bearer ") + Token};
const std::pair<std::string, std::string> WrongBearer{"authorization", "Bearer 0123"};
const std::pair<std::string, std::string> Cookie{"cookie", std::string("bridge_token=") + Token};
const std::pair<std::string, std::string> JsonType{"content-type", "application/json"};

}  // namespace

TEST_F(Routes, OnLoopbackShowsWithoutTokenButSwitchesOnlyWithIt)
{
    const Site loopback = site("127.0.0.1");
    EXPECT_EQ(Respond(request("GET", "/"), loopback).status, 200);
    EXPECT_EQ(Respond(request("HEAD", "/api/status"), loopback).status, 200);
    EXPECT_EQ(Respond(request("GET", "/metrics"), loopback).status, 200);
    const std::string body = R"({"ftdi": false})";
    EXPECT_EQ(Respond(request("POST", "/api/outputs", {JsonType}, body), loopback).status, 401);
    EXPECT_EQ(Respond(request("POST", "/api/outputs", {JsonType, WrongBearer}, body), loopback).status, 401);
    EXPECT_TRUE(switched_.empty());
    const Response right = Respond(request("POST", "/api/outputs", {JsonType, Bearer}, body), loopback);
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(nlohmann::json::parse(right.body), nlohmann::json::parse(R"({"ftdi": false, "map3d": true})"));
    EXPECT_EQ(Respond(request("POST", "/api/outputs", {JsonType, Cookie}, R"({"map3d": false})"), loopback).status, 200);
    ASSERT_EQ(switched_.size(), 2u);
    EXPECT_EQ(switched_[0].ftdi, false);
    EXPECT_FALSE(switched_[0].map3d);
    EXPECT_EQ(switched_[1].map3d, false);
}

TEST_F(Routes, BeyondLoopbackShowsNothingWithoutTheToken)
{
    for (const char* address : {"198.18.0.1", "0.0.0.0"}) {
        const Site lan = site(address);
        for (const char* path : {"/", "/api/status", "/metrics", "/nowhere"}) {
            EXPECT_EQ(Respond(request("GET", path), lan).status, 401) << path;
            EXPECT_EQ(Respond(request("GET", path, {WrongBearer}), lan).status, 401) << path;
        }
        EXPECT_EQ(Respond(request("GET", "/api/status", {Bearer}), lan).status, 200);
        EXPECT_EQ(Respond(request("GET", "/", {Cookie}), lan).status, 200);
        EXPECT_EQ(Respond(request("GET", "/nowhere", {Bearer}), lan).status, 404);
    }
    const Response login = Respond(request("GET", "/"), site("198.18.0.1"));
    EXPECT_NE(login.body.find("action=\"/login\""), std::string::npos);
}

TEST_F(Routes, LoginSetsAStrictHttpOnlyCookieForTheRightTokenOnly)
{
    const Site lan = site("198.18.0.1");
    const auto form = [](const std::string& token) { return "token=" + token; };
    EXPECT_EQ(Respond(request("POST", "/login", {}, form("nope")), lan).status, 401);
    const Response right = Respond(request("POST", "/login", {}, form(Token)), lan);
    EXPECT_EQ(right.status, 303);
    const auto cookie = std::find_if(right.headers.begin(), right.headers.end(),
                                     [](const auto& h) { return h.first == "Set-Cookie"; });
    ASSERT_NE(cookie, right.headers.end());
    EXPECT_EQ(cookie->second, std::string("bridge_token=") + Token + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(Respond(request("GET", "/login"), lan).status, 405);
}

TEST_F(Routes, RefusesOtherHostsMethodsAndBodies)
{
    const Site loopback = site("127.0.0.1");
    EXPECT_EQ(Respond(request("GET", "/", {{"host", "rebound.example:8080"}}), loopback).status, 421);
    EXPECT_EQ(Respond(request("GET", "/api/status", {{"host", "127.0.0.1:9999"}}), loopback).status, 421);
    EXPECT_EQ(Respond(request("GET", "/nowhere"), loopback).status, 404);
    const Response post = Respond(request("POST", "/api/status"), loopback);
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(Respond(request("DELETE", "/"), loopback).status, 405);
    EXPECT_EQ(Respond(request("GET", "/api/outputs", {Bearer}), loopback).status, 405);
    EXPECT_EQ(Respond(request("POST", "/api/outputs", {Bearer}, R"({"ftdi": true})"), loopback).status, 415);
    for (const char* body : {"", "[true]", R"({"ftdi": 1})", R"({"usb": true})", R"({})", R"({"ftdi": tru)"})
        EXPECT_EQ(Respond(request("POST", "/api/outputs", {Bearer, JsonType}, body), loopback).status, 400) << body;
    EXPECT_TRUE(switched_.empty());
}

TEST_F(Routes, StatusIsTheSnapshotAsJson)
{
    snapshot_.version = "1.2.3.4";
    snapshot_.levels[0] = 255;
    snapshot_.levels[1023] = 7;
    snapshot_.showPlayers.push_back({"tcp", "127.0.0.1", 10, 1, 9, 50, 0.25});
    snapshot_.outputs.usb.push_back({"A1\xff", "pro", true, "", 12, 0});
    const Response response = Respond(request("GET", "/api/status"), site("127.0.0.1"));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "application/json");
    const nlohmann::json status = nlohmann::json::parse(response.body);
    EXPECT_EQ(status["version"], "1.2.3.4");
    ASSERT_EQ(status["universes"].size(), 2u);
    EXPECT_EQ(status["universes"][0].size(), 512u);
    EXPECT_EQ(status["universes"][0][0], 255);
    EXPECT_EQ(status["universes"][1][511], 7);
    EXPECT_EQ(status["showPlayers"][0]["badChecksums"], 1);
    EXPECT_EQ(status["outputs"]["ftdi"]["interfaces"][0]["writes"], 12);
    EXPECT_EQ(status["outputs"]["ftdi"]["interfaces"][0]["failures"], 0);
    EXPECT_EQ(status["outputs"]["ftdi"]["interfaces"][0]["serial"], "A1\xEF\xBF\xBD");  // not UTF-8: replaced
    EXPECT_FALSE(status.contains("inputSources")) << "none while no console's levels are taken in";

    snapshot_.inputSources.push_back({"sacn", "Desk", "6f1c2a3b-0000-4000-8000-00000000abcd", "198.18.0.40", 7, 2,
                                      120, true, 48});
    const nlohmann::json withSource = nlohmann::json::parse(Respond(request("GET", "/api/status"), site("127.0.0.1")).body);
    EXPECT_EQ(withSource["inputSources"], nlohmann::json::parse(R"([{"protocol": "sacn", "name": "Desk",
        "cid": "6f1c2a3b-0000-4000-8000-00000000abcd", "address": "198.18.0.40", "universe": 7, "feeds": 2,
        "priority": 120, "live": true, "channelsHeld": 48}])"));
}

TEST_F(Routes, MetricsCountEachUsbInterfaceBySerial)
{
    snapshot_.outputs.usb.push_back({"FT1A2B3C", "lumeto", true, "", 4012, 0});
    snapshot_.outputs.usb.push_back({"EN055555", "pro", false, "lost", 77, 3});
    const Response response = Respond(request("GET", "/metrics"), site("127.0.0.1"));
    ASSERT_EQ(response.status, 200);
    for (const char* line : {"lumeto_bridge_usb_open{serial=\"FT1A2B3C\",kind=\"lumeto\"} 1\n",
                             "lumeto_bridge_usb_open{serial=\"EN055555\",kind=\"pro\"} 0\n",
                             "lumeto_bridge_usb_writes_total{serial=\"FT1A2B3C\"} 4012\n",
                             "lumeto_bridge_usb_writes_total{serial=\"EN055555\"} 77\n",
                             "lumeto_bridge_usb_write_failures_total{serial=\"FT1A2B3C\"} 0\n",
                             "lumeto_bridge_usb_write_failures_total{serial=\"EN055555\"} 3\n"})
        EXPECT_NE(response.body.find(line), std::string::npos) << line << "in:\n" << response.body;
}
