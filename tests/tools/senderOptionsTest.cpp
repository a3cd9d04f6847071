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
    ASSERT_TRUE(parse({"--all", "0"}, options, error)) << error;
    EXPECT_EQ(options.protocol, Protocol::Tcp);
    EXPECT_EQ(options.host, "127.0.0.1");
    EXPECT_EQ(options.port, 20000);
    EXPECT_EQ(options.count, 1u);
    // The blackout, asked for in so many words.
    EXPECT_EQ(options.pattern.kind, FramePattern::Kind::All);
    EXPECT_EQ(options.pattern.level, 0);
}

TEST(SenderOptions, NoArgumentsAtAllAskForTheUsageOnly)
{
    SenderOptions options;
    bool help = true;
    std::string error = "left over";
    EXPECT_FALSE(parseSenderOptions({}, options, help, error));
    EXPECT_FALSE(help);
    EXPECT_EQ(error, "");
}

TEST(SenderOptions, HelpNeedsNoPattern)
{
    SenderOptions options;
    bool help = false;
    std::string error;
    EXPECT_TRUE(parseSenderOptions({"--udp", "--help"}, options, help, error)) << error;
    EXPECT_TRUE(help);
}

TEST(SenderOptions, UdpDefaultsToPorts20001And20002)
{
    SenderOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--udp", "--ramp"}, options, error)) << error;
    EXPECT_EQ(options.port, 20001);
    EXPECT_EQ(options.ackPort, 20002);

    SenderOptions given;
    ASSERT_TRUE(parse({"--port", "4000", "--udp", "--ack-port", "4001", "--ramp"}, given, error))
        << error;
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

    SenderOptions twoSets;  // --set may come again; its levels add up
    ASSERT_TRUE(parse({"--set", "1=255", "--set", "513=7"}, twoSets, error)) << error;
    EXPECT_EQ(twoSets.pattern.levels, (std::map<int, std::uint8_t>{{1, 255}, {513, 7}}));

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

// What used to be ignored or guessed (a blackout for no pattern, the last of two patterns, a
// count silently replaced by a duration) is refused with a message that names the options.
TEST(SenderOptions, RefusesAMissingPatternAndConflictingOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--udp", "--count", "5"}, "no pattern given: choose one of --set, --all, --chase or --ramp"},
        {{"--wrong-checksum"}, "(a blackout is --all 0)"},
        {{"--all", "0", "--chase"}, "--chase cannot be combined with --all"},
        {{"--chase", "--all", "3"}, "--all cannot be combined with --chase"},
        {{"--set", "1=2", "--ramp"}, "--ramp cannot be combined with --set"},
        {{"--all", "1", "--all", "2"}, "--all is given twice"},
        {{"--all", "9", "--channels", "1-4"}, "--channels applies to --chase and --ramp only, not to --all"},
        {{"--channels", "1-4", "--set", "1=1"}, "--channels applies to --chase and --ramp only, not to --set"},
        {{"--ramp", "--count", "3", "--duration", "1"}, "--count cannot be combined with --duration"},
        {{"--duration", "1", "--chase", "--count", "3"}, "--count cannot be combined with --duration"},
        {{"--all", "1", "--ack-port", "4001"}, "--ack-port applies to --udp only"},
    };
    for (const Case& c : cases) {
        SenderOptions options;
        std::string error;
        std::string args;
        for (const auto& arg : c.args)
            args += arg + " ";
        EXPECT_FALSE(parse(c.args, options, error)) << args;
        EXPECT_NE(error.find(c.message), std::string::npos) << args << ": " << error;
    }
}
