// The settings file's options: what a file gives, what it says about what it cannot take, how
// the command line goes over it, and what is written gives the options back.
#include <gtest/gtest.h>

#include <set>

#include "app/settingsOptions.h"
#include "app/commandLineOf.h"

namespace {

constexpr char File[] = "/home/stage/.config/lumeto-bridge/outputs.ini";

std::vector<GivenOption> givenOf(const std::vector<std::string>& args)
{
    return parse(args).given;
}

settings::MergedOptions mergeFile(const std::string& text, const std::vector<std::string>& args = {})
{
    const settings::FileOptions file = settings::ReadFileOptions(text, File);
    settings::MergedOptions merged = settings::MergeOptions(file, givenOf(args), File);
    merged.messages.insert(merged.messages.begin(), file.messages.begin(), file.messages.end());
    return merged;
}

std::string lines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages)
        text += message + "\n";
    return text;
}

// `count` addresses of the test network, separated by commas.
std::string addresses(int count)
{
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? ", 198.18.1." : "198.18.1.") + std::to_string(i);
    return list;
}

std::string message(int line, const std::string& key, const std::string& reason)
{
    return "Settings: " + std::string(File) + " line " + std::to_string(line) + ": " + key + " ignored: " + reason;
}

}  // namespace

TEST(SettingsOptions, AFileGivesItsOptionsAsTheCommandLineWould)
{
    struct Case {
        std::string text;
        std::vector<std::string> sameAs;  // the command line that gives the same options
    };
    const Case cases[] = {
        {"", {}},
        {"[outputs]\nsacn = true\nsacn-priority = 150\ninterface = lo\n",
         {"--sacn", "--sacn-priority", "150", "--interface", "lo"}},
        {"[outputs]\nsacn = false\n", {}},
        {"\xEF\xBB\xBF; written by hand\r\n[outputs]\r\n\r\nartnet = true\r\nartnet-unicast = 198.18.2.31, "
         "198.18.2.32\r\n",
         {"--artnet", "--artnet-unicast", "198.18.2.31", "--artnet-unicast", "198.18.2.32"}},
        {"[outputs]\nusb = EN123456=pro:1, OD000001=open:2\nusb-rate = 30\n",
         {"--usb", "EN123456=pro:1", "--usb", "OD000001=open:2", "--usb-rate", "30"}},
        // A value with commas: a piece without its universe goes on with the value before.
        {"[outputs]\nsacn = true\nsacn-channels = 1:1-200,301-310, 2:512, 2:5-7\n",
         {"--sacn", "--sacn-channels", "1:1-200,301-310", "--sacn-channels", "2:512", "--sacn-channels", "2:5-7"}},
        {"[outputs]\nsacn = true\ninterface = \"Ethernet, left\", Ethernet 2\n",
         {"--sacn", "--interface", "Ethernet, left", "--interface", "Ethernet 2"}},
        // Repeatable keys add up over their lines; of others the last counts.
        {"[outputs]\nsacn = true\nsacn-unicast = 198.18.1.31\nsacn-unicast = 198.18.1.32\nsacn-priority = 5\n"
         "sacn-priority = 50\n",
         {"--sacn", "--sacn-unicast", "198.18.1.31", "--sacn-unicast", "198.18.1.32", "--sacn-priority", "50"}},
        {"[outputs]\nsacn = true\nsacn-unicast =\n", {"--sacn"}},
    };
    for (const Case& c : cases) {
        const settings::MergedOptions merged = mergeFile(c.text);
        EXPECT_EQ(lines(merged.messages), "") << c.text;
        EXPECT_FALSE(merged.wrongUse) << c.text;
        EXPECT_TRUE(merged.options == optionsOf(c.sameAs)) << c.text;
    }
}

// Each fault one line naming the file, the line and the key, in the command line's words; the
// key is ignored and the rest applies.
TEST(SettingsOptions, WhatAFileCannotGiveIsSaidLineByLineAndTheRestApplies)
{
    struct Case {
        std::string text;
        std::vector<std::string> messages;
        std::vector<std::string> sameAs;
    };
    const std::string head = "[outputs]\nsacn = true\n";  // lines 1 and 2
    const Case cases[] = {
        {head + "sacn-priority = 300\ninterface = lo\n",
         {message(3, "sacn-priority", "bad value for --sacn-priority: '300' (a priority 0..200)")},
         {"--sacn", "--interface", "lo"}},
        {head + "sacn-prority = 150\n", {message(3, "sacn-prority", "unknown option 'sacn-prority'")}, {"--sacn"}},
        {"[outputs]\nsacn = yes\nartnet = true\n", {message(2, "sacn", "bad value for --sacn: 'yes' (true or false)")},
         {"--artnet"}},
        {head + "usb-list = true\nsettings = other.ini\nhelp = true\n",
         {message(3, "usb-list", "--usb-list is an option of the command line alone"),
          message(4, "settings", "--settings is an option of the command line alone"),
          message(5, "help", "--help is an option of the command line alone")},
         {"--sacn"}},
        // One bad value of a line: the whole line is ignored.
        {head + "sacn-unicast = 198.18.1.31, 239.255.0.1\nsacn-unicast = 198.18.1.32\n",
         {message(3, "sacn-unicast",
                  "bad value for --sacn-unicast: '239.255.0.1' (a unicast IPv4 address such as 198.18.1.20)")},
         {"--sacn", "--sacn-unicast", "198.18.1.32"}},
        {head + "sacn-unicast = 198.18.1.31,\n",
         {message(3, "sacn-unicast", "bad value for --sacn-unicast: '' (a unicast IPv4 address such as 198.18.1.20)")},
         {"--sacn"}},
        {head + "interface = \"Ethernet 2\n",
         {message(3, "interface", "a value in quotes without its closing quote")}, {"--sacn"}},
        {head + "sacn-channels = 1-200\n",
         {message(3, "sacn-channels",
                  "bad value for --sacn-channels: '1-200' (universe 1 or 2, a colon and channel ranges such as "
                  "1:1-200,301-310)")},
         {"--sacn"}},
        // A list longer than its bound: none of its values is taken.
        {head + "sacn-unicast = " + addresses(65) + "\n",
         {message(3, "sacn-unicast", "--sacn-unicast: at most 64 receivers (65 given)")}, {"--sacn"}},
        // Faults that show only with the other options, in the command line's words too.
        {"[outputs]\nsacn-priority = 150\nartnet = true\n",
         {message(2, "sacn-priority", "--sacn-priority needs --sacn")}, {"--artnet"}},
        {"[outputs]\nartnet = true\nartnet-broadcast = true\nartnet-unicast = 198.18.2.31\n",
         {message(3, "artnet-broadcast", "--artnet-broadcast cannot go together with --artnet-unicast")},
         {"--artnet", "--artnet-unicast", "198.18.2.31"}},
        {"[outputs]\nusb = A=pro:1, A=open:2\n", {message(2, "usb", "--usb: the serial number A is given twice")}, {}},
        {"[outputs]\nusb-rate = 30\nusb = A=pro:1\n",
         {message(2, "usb-rate", "--usb-rate needs an open interface given with --usb")},
         {"--usb", "A=pro:1"}},
        // Lines that are no settings, in the order of the file.
        {"sacn = true\n[outputs]\nartnet\n[window]\nleft = 3\n[outputs]\nartnet = true\nsacn-ttl = 5\n",
         {message(1, "sacn", "a key before [outputs]"),
          "Settings: " + std::string(File) + " line 3: neither a key = value line, nor a section, nor a comment",
          "Settings: " + std::string(File) +
              " line 4: [window] is no section of this file, so its keys are ignored; the outputs are in [outputs]",
          message(8, "sacn-ttl", "--sacn-ttl needs --sacn")},
         {"--artnet"}},
        // What is echoed stays on its line.
        {head + "\x01key = \x02\n", {message(3, "?key", "unknown option '?key'")}, {"--sacn"}},
    };
    for (const Case& c : cases) {
        const settings::MergedOptions merged = mergeFile(c.text);
        EXPECT_EQ(lines(merged.messages), lines(c.messages)) << c.text;
        EXPECT_FALSE(merged.wrongUse) << c.text;
        EXPECT_TRUE(merged.options == optionsOf(c.sameAs)) << c.text;
    }
}

TEST(SettingsOptions, TheCommandLineGoesOverTheFileAndItsChecksTakeBothTogether)
{
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::vector<std::string> sameAs;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // Alone, --sacn-priority needs --sacn: here the file gives it.
        {"[outputs]\nsacn = true\n", {"--sacn-priority", "150"}, {"--sacn", "--sacn-priority", "150"}, {}},
        {"[outputs]\nsacn = true\nsacn-priority = 120\nsacn-ttl = 5\n", {"--sacn-priority", "150"},
         {"--sacn", "--sacn-priority", "150", "--sacn-ttl", "5"}, {}},
        // A repeatable option given replaces the file's values of it.
        {"[outputs]\nusb = EN1=pro:1, EN2=open:2\nusb-rate = 30\n", {"--usb", "EN3=open:1"},
         {"--usb", "EN3=open:1", "--usb-rate", "30"}, {}},
        // Switched off for this run: the file's settings of sACN then do nothing.
        {"[outputs]\nsacn = true\nsacn-priority = 150\n", {"--sacn=false", "--artnet"}, {"--artnet"},
         {message(3, "sacn-priority", "--sacn-priority needs --sacn")}},
        // The file's option gives way to the command line's that it cannot go with.
        {"[outputs]\nartnet = true\nartnet-unicast = 198.18.2.31\n", {"--artnet-broadcast"},
         {"--artnet", "--artnet-broadcast"},
         {message(3, "artnet-unicast", "--artnet-broadcast cannot go together with --artnet-unicast")}},
        {"[outputs]\nartnet = true\nusb = EN1=pro:1\n", {"--usb-rate", "20", "--usb", "EN2=open:1"},
         {"--artnet", "--usb", "EN2=open:1", "--usb-rate", "20"}, {}},
    };
    for (const Case& c : cases) {
        const settings::MergedOptions merged = mergeFile(c.text, c.args);
        EXPECT_EQ(lines(merged.messages), lines(c.messages)) << c.text;
        EXPECT_FALSE(merged.wrongUse) << c.text << *merged.wrongUse;
        EXPECT_TRUE(merged.options == optionsOf(c.sameAs)) << c.text;
    }
}

// The command line's own faults stay wrong use, with the words and in the order they have
// without a file, and no option of the file is blamed for them.
TEST(SettingsOptions, TheCommandLinesOwnFaultsAreWrongUseWithOrWithoutAFile)
{
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"", {"--sacn-priority", "150"}, "--sacn-priority needs --sacn"},
        {"", {"--sacn-priority", "300"}, "--sacn-priority needs --sacn"},  // whether it does anything, first
        {"", {"--sacn", "--artnet-sync"}, "--artnet-sync needs --artnet"},
        {"[outputs]\nartnet = true\n", {"--sacn-ttl", "5"}, "--sacn-ttl needs --sacn"},
        {"[outputs]\nsacn = true\ninterface = lo\n", {"--sacn-priority", "500"},
         "bad value for --sacn-priority: '500' (a priority 0..200)"},
        {"[outputs]\nsacn = false\n", {"--sacn-priority", "150"}, "--sacn-priority needs --sacn"},
        {"[outputs]\nusb = EN1=pro:1\n", {"--usb-rate", "20"}, "--usb-rate needs an open interface given with --usb"},
    };
    for (const Case& c : cases) {
        const settings::MergedOptions merged = mergeFile(c.text, c.args);
        ASSERT_TRUE(merged.wrongUse) << c.text;
        EXPECT_EQ(*merged.wrongUse, c.line) << c.text;
        EXPECT_EQ(lines(merged.messages), "") << c.text;
        if (c.text.empty()) {
            EXPECT_EQ(parse(c.args).error, WrongUseText(c.line));
        }
    }
}

TEST(SettingsOptions, WritesTheOptionsThatDifferFromTheDefaultsInTheTablesOrder)
{
    const BridgeOptions options =
        optionsOf({"--usb", "EN123456=pro:1", "--interface", "lo", "--sacn-channels", "2:1-10,20", "--sacn",
                   "--usb", "OD000001=open:2", "--sacn-priority", "150", "--sacn-channels", "1:1-200,301-310"});
    const settings::SettingsText written = settings::SettingsTextOf(options);
    EXPECT_EQ(written.fault, "");
    EXPECT_EQ(written.text,
              "; Outputs of Receive Data From LumetoNet (lumeto-bridge), read at every start.\n"
              "; Each key is an option of the command line without its dashes; options given there override it.\n"
              "; The bridge writes this file whole: comments and lines of your own are not kept.\n"
              "[outputs]\n"
              "sacn = true\n"
              "sacn-priority = 150\n"
              "sacn-channels = 1:1-200,301-310, 2:1-10,20\n"
              "interface = lo\n"
              "usb = EN123456=pro:1, OD000001=open:2\n");
    EXPECT_EQ(settings::SettingsTextOf(BridgeOptions{}).text.substr(written.text.find("[outputs]")), "[outputs]\n");
}

// What was written reads back as the same options, for every option that the file keeps.
TEST(SettingsOptions, WhatIsWrittenReadsBackAsTheSameOptions)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--sacn", "--sacn-universes", "7,63999", "--sacn-priority", "0", "--sacn-unicast", "198.18.0.2",
         "--sacn-unicast", "127.0.0.1", "--sacn-preview", "--sacn-cid", "6F1E2D3C-4b5a-4978-8695-a4b3c2d1e0f9",
         "--sacn-ttl", "1", "--sacn-sync", "63999", "--sacn-channels", "1:1-200,301-310", "--sacn-channels", "2:512",
         "--sacn-interface", "Ethernet, left", "--sacn-interface", "\"quoted\"", "--network-hold", "86400"},
        {"--artnet", "--artnet-universes", "32767,0", "--artnet-unicast", "198.18.0.3", "--artnet-unicast",
         "198.18.0.4", "--artnet-send-only", "--artnet-sync", "--artnet-interface", "eth3", "--interface", "eth1",
         "--sacn", "--interface", "198.18.2.1"},
        {"--artnet", "--artnet-broadcast", "--interface", "Ethernet 2"},
        {"--usb", "EN1=lumeto", "--usb", "EN2=pro:2", "--usb", "EN=3=open:1", "--usb-rate", "44"},
        {"--http", "0.0.0.0:8080", "--http-token-file", "/srv/show/token"},
        {"--http", "8080"},
        {"--allow", "198.18.7.0/24", "--allow", "198.19.1.3"},
        {"--main", "198.18.7.2", "--backup", "198.18.7.3", "--failover", "60000"},
        {"--sacn-input", "--sacn-input-universes", "11,12", "--artnet-input", "--artnet-input-universes", "5,6",
         "--merge", "htp", "--show-priority", "0", "--artnet-input-priority", "200", "--interface", "eth1"},
    };
    std::set<std::string> keysWritten;
    for (const std::vector<std::string>& args : commandLines) {
        const BridgeOptions options = optionsOf(args);
        const settings::SettingsText written = settings::SettingsTextOf(options);
        ASSERT_EQ(written.fault, "");
        const settings::MergedOptions back = mergeFile(written.text);
        EXPECT_EQ(lines(back.messages), "") << written.text;
        EXPECT_TRUE(back.options == options) << written.text;
        for (const settings::FileOption& option : settings::ReadFileOptions(written.text, File).options)
            keysWritten.insert(option.given.name);
    }
    for (const OptionRow& option : BridgeOptionTable())
        if (option.setting) {
            EXPECT_TRUE(keysWritten.contains(std::string(option.name))) << option.name << " is never written";
        }
}

TEST(SettingsOptions, WritesNoSettingsOfAnOutputThatIsOffAndNothingThatTheChecksRefuse)
{
    BridgeOptions off = optionsOf({"--sacn", "--sacn-priority", "150", "--interface", "lo", "--usb", "A=lumeto"});
    off.sacn.on = false;
    EXPECT_EQ(settings::SettingsTextOf(off).text, settings::SettingsTextOf(optionsOf({"--usb", "A=lumeto"})).text);

    BridgeOptions clash = optionsOf({"--artnet", "--artnet-broadcast"});
    clash.artnet.unicast = {0xC6120003};
    const settings::SettingsText refused = settings::SettingsTextOf(clash);
    EXPECT_EQ(refused.text, "");
    EXPECT_EQ(refused.fault, "--artnet-broadcast cannot go together with --artnet-unicast");
}
