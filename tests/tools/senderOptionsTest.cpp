#include <gtest/gtest.h>

#include "senderOptions.h"

using namespace sender;

namespace {

bool parse(const std::vector<std::string>& args, SenderOptions& options, std::string& error)
{
    bool help = false;
    return parseSenderOptions(args, options, help, error);
}

}  // namespace

TEST(SenderOptions, DefaultsSendOneFrameOverTcpToTheLocalBridge)
{
    SenderOptions options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error));
    EXPECT_EQ(options.protocol, Protocol::Tcp);
    EXPECT_EQ(options.host, "127.0.0.1");
    EXPECT_EQ(options.port, 20000);
    EXPECT_EQ(options.count, 1u);
}

TEST(SenderOptions, UdpDefaultsToPorts20001And20002)
{
    SenderOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--udp"}, options, error));
    EXPECT_EQ(options.port, 20001);
    EXPECT_EQ(options.ackPort, 20002);

    SenderOptions given;
    ASSERT_TRUE(parse({"--port", "4000", "--udp", "--ack-port", "4001"}, given, error));
    EXPECT_EQ(given.port, 4000);
    EXPECT_EQ(given.ackPort, 4001);
}

TEST(SenderOptions, ReadsPatternsRateCountAndDuration)
{
    SenderOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--set", "1=255,3=16,1024=1", "--rate", "0", "--duration", "2.5",
                       "--wrong-checksum", "--timeout", "250", "--every-second"},
                      options, error))
        << error;
    EXPECT_EQ(options.pattern.kind, FramePattern::Kind::Fixed);
    EXPECT_EQ(options.pattern.levels, (std::map<int, std::uint8_t>{{1, 255}, {3, 16}, {1024, 1}}));
    EXPECT_EQ(options.rate, 0);
    EXPECT_EQ(options.duration, 2.5);
    EXPECT_TRUE(options.wrongChecksum);
    EXPECT_EQ(options.timeoutMs, 250);
    EXPECT_TRUE(options.everySecond);

    SenderOptions chase;
    ASSERT_TRUE(parse({"--chase", "--channels", "5-8"}, chase, error));
    EXPECT_EQ(chase.pattern.kind, FramePattern::Kind::Chase);
    EXPECT_EQ(chase.pattern.level, 255);
    EXPECT_EQ(chase.pattern.first, 5);
    EXPECT_EQ(chase.pattern.last, 8);

    SenderOptions chaseLevel;
    ASSERT_TRUE(parse({"--chase", "9", "--count", "30"}, chaseLevel, error));
    EXPECT_EQ(chaseLevel.pattern.level, 9);
    EXPECT_EQ(chaseLevel.count, 30u);
}

TEST(SenderOptions, RejectsBadArgumentsWithAMessage)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--port", "0"},        {"--port", "65536"},   {"--port"},
        {"--set", "0=1"},       {"--set", "1025=1"},   {"--set", "1=256"},
        {"--set", "1=2,"},      {"--all", "-1"},       {"--channels", "9-3"},
        {"--rate", "-5"},       {"--rate", "fast"},    {"--count", "0"},
        {"--duration", "0"},    {"--timeout", "0"},    {"--frobnicate"},
    };
    for (const auto& args : bad) {
        SenderOptions options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error)) << args[0];
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}
