// The settings file's text: what is read from it, line by line, and written back.
#include <gtest/gtest.h>

#include <sstream>

#include "app/settingsText.h"

namespace {

using settings::Entry;
using settings::ValueCommas;

std::string shown(const settings::ReadText& read)
{
    std::ostringstream text;
    for (const Entry& entry : read.entries)
        text << entry.line << " [" << entry.key << "]=[" << entry.value << "]\n";
    for (const settings::TextFault& fault : read.faults)
        text << "fault " << fault.line << " [" << fault.key << "] " << fault.reason << "\n";
    return text.str();
}

struct TextCase {
    const char* what;
    std::string text;
    std::string read;  // as shown() writes it
};

}  // namespace

TEST(SettingsText, ReadsKeysWithTheirLinesAndSaysWhichLinesAreNoSettings)
{
    const TextCase cases[] = {
        {"nothing", "", ""},
        {"keys", "[outputs]\nsacn = true\nsacn-universes=3,4\n", "2 [sacn]=[true]\n3 [sacn-universes]=[3,4]\n"},
        {"spaces and tabs around everything", "  [ outputs ]  \n\t usb \t=\t A=pro:1, B=open:2 \t\n",
         "2 [usb]=[A=pro:1, B=open:2]\n"},
        {"comments and blank lines count as lines",
         "; the outputs\n# of the stage\n\n[outputs]\n  ; sacn = true\n\ninterface = lo\n", "7 [interface]=[lo]\n"},
        {"a value may hold ; # = and spaces", "[outputs]\ninterface = Ethernet #2; left = yes\n",
         "2 [interface]=[Ethernet #2; left = yes]\n"},
        {"an empty value", "[outputs]\nsacn-unicast =\n", "2 [sacn-unicast]=[]\n"},
        {"CR LF line ends, as Notepad writes them", "[outputs]\r\nsacn = true\r\n\r\nartnet = false\r\n",
         "2 [sacn]=[true]\n4 [artnet]=[false]\n"},
        {"no line end after the last line", "[outputs]\nsacn = true", "2 [sacn]=[true]\n"},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF[outputs]\r\nsacn = true\r\n", "2 [sacn]=[true]\n"},
        {"a key twice: both, in order", "[outputs]\nusb = A=pro:1\nusb = B=pro:2\n",
         "2 [usb]=[A=pro:1]\n3 [usb]=[B=pro:2]\n"},
        {"keys as written", "[outputs]\nSACN = true\n", "2 [SACN]=[true]\n"},
        {"a line of no form", "[outputs]\nsacn\nartnet = true\n",
         "3 [artnet]=[true]\nfault 2 [] neither a key = value line, nor a section, nor a comment\n"},
        {"a value without a key", "[outputs]\n = true\n", "fault 2 [] a value without a key\n"},
        {"a key before the section", "sacn = true\n[outputs]\nartnet = true\n",
         "3 [artnet]=[true]\nfault 1 [sacn] a key before [outputs]\n"},
        {"another section's keys are not the outputs'",
         "[outputs]\nsacn = true\n[window]\nleft = 3\n[outputs]\nartnet = true\n",
         "2 [sacn]=[true]\n6 [artnet]=[true]\nfault 3 [] [window] is no section of this file, so its keys are "
         "ignored; the outputs are in [outputs]\n"},
        {"a section's name without its bracket", "[outputs\nsacn = true\n",
         "fault 1 [] a section's name needs its closing ]\n"},
        {"a byte order mark later on is no blank", "[outputs]\n\xEF\xBB\xBFsacn = true\n",
         "2 [\xEF\xBB\xBFsacn]=[true]\n"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(shown(settings::ReadSettingsText(c.text)), c.read) << c.what;
}

TEST(SettingsText, WritesTheCommentThenTheSectionThenAKeyALineAndReadsItBack)
{
    const std::vector<Entry> entries{
        {0, "sacn", "true"}, {0, "usb", "A=pro:1, B=open:2"}, {0, "interface", "Ethernet 2"}};
    const std::string text = settings::WriteSettingsText({"Outputs of the bridge.", "Another line."}, entries);
    EXPECT_EQ(text,
              "; Outputs of the bridge.\n; Another line.\n[outputs]\nsacn = true\nusb = A=pro:1, B=open:2\n"
              "interface = Ethernet 2\n");
    const settings::ReadText read = settings::ReadSettingsText(text);
    EXPECT_TRUE(read.faults.empty()) << shown(read);
    ASSERT_EQ(read.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].line, int(i) + 4);
        EXPECT_EQ(read.entries[i].key, entries[i].key);
        EXPECT_EQ(read.entries[i].value, entries[i].value);
    }
}

TEST(SettingsText, SplitsTheValuesOfARepeatableKey)
{
    struct SplitCase {
        const char* text;
        ValueCommas commas;
        std::vector<std::string> values;
        const char* fault = "";
    };
    const SplitCase cases[] = {
        {"", ValueCommas::Separate, {}},
        {"   ", ValueCommas::Separate, {}},
        {"EN123456=pro:1, OD000001=open:2", ValueCommas::Separate, {"EN123456=pro:1", "OD000001=open:2"}},
        {"a,b ,  c", ValueCommas::Separate, {"a", "b", "c"}},
        {"a,,b", ValueCommas::Separate, {"a", "", "b"}},
        {"a,", ValueCommas::Separate, {"a", ""}},
        {",a", ValueCommas::Separate, {"", "a"}},
        {"\"Ethernet, left\", eth1", ValueCommas::Separate, {"Ethernet, left", "eth1"}},
        {"\" padded \"", ValueCommas::Separate, {" padded "}},
        {"\"say \"\"hi\"\"\"", ValueCommas::Separate, {"say \"hi\""}},
        {"\"\"", ValueCommas::Separate, {""}},
        {"a\"b, c", ValueCommas::Separate, {"a\"b", "c"}},
        {"\"open", ValueCommas::Separate, {}, "a value in quotes without its closing quote"},
        {"\"a\" b, c", ValueCommas::Separate, {}, "text after a closing quote; commas separate the values"},
        // sacn-channels: a piece without its universe continues the value before it.
        {"1:1-200,301-310", ValueCommas::AfterUniverses, {"1:1-200,301-310"}},
        {"1:1-200, 301-310, 2:5, 7-9", ValueCommas::AfterUniverses, {"1:1-200,301-310", "2:5,7-9"}},
        {"1:1-200,2:1-200", ValueCommas::AfterUniverses, {"1:1-200", "2:1-200"}},
        {"1-200,2:3", ValueCommas::AfterUniverses, {"1-200", "2:3"}},  // the first piece stands alone
        {"1:5,", ValueCommas::AfterUniverses, {"1:5", ""}},
        {":5,6", ValueCommas::AfterUniverses, {":5,6"}},
        {"\"1:5\",6", ValueCommas::AfterUniverses, {"1:5", "6"}},
    };
    for (const SplitCase& c : cases) {
        const settings::SplitResult split = settings::SplitValues(c.text, c.commas);
        EXPECT_EQ(split.values, c.values) << c.text;
        EXPECT_EQ(split.fault, c.fault) << c.text;
    }
}

TEST(SettingsText, JoinsValuesSoThatSplittingGivesThemBack)
{
    struct JoinCase {
        std::vector<std::string> values;
        ValueCommas commas;
        const char* text;
    };
    const JoinCase cases[] = {
        {{"EN123456=pro:1", "OD000001=open:2"}, ValueCommas::Separate, "EN123456=pro:1, OD000001=open:2"},
        {{"Ethernet 2"}, ValueCommas::Separate, "Ethernet 2"},
        {{"a,b", "c"}, ValueCommas::Separate, "\"a,b\", c"},
        {{"\"quoted\""}, ValueCommas::Separate, "\"\"\"quoted\"\"\""},
        {{" a"}, ValueCommas::Separate, "\" a\""},
        {{""}, ValueCommas::Separate, "\"\""},
        {{"x\"y"}, ValueCommas::Separate, "x\"y"},
        {{"1:1-200,301-310", "2:5"}, ValueCommas::AfterUniverses, "1:1-200,301-310, 2:5"},
        {{"2:5", "7-9"}, ValueCommas::AfterUniverses, "2:5, \"7-9\""},
    };
    for (const JoinCase& c : cases) {
        const std::string text = settings::JoinValues(c.values, c.commas);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(settings::SplitValues(text, c.commas).values, c.values) << text;
    }
}
