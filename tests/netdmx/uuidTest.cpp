// UUIDs: the text form both ways, and name-based UUIDs against published values.
#include "netdmx/uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using netdmx::ParseUuid;
using netdmx::UuidText;

TEST(Uuid, ParsesTheTextFormInEitherCase)
{
    const netdmx::Uuid expected{0x88, 0x63, 0x13, 0xE1, 0x3B, 0x8A, 0x53, 0x72,
                                0x9B, 0x90, 0x0C, 0x9A, 0xEE, 0x19, 0x9E, 0x5D};
    for (const char* text : {"886313e1-3b8a-5372-9b90-0c9aee199e5d", "886313E1-3B8A-5372-9B90-0C9AEE199E5D",
                             "886313e1-3B8A-5372-9b90-0C9aee199E5d"}) {
        const auto parsed = ParseUuid(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
        EXPECT_EQ(UuidText(*parsed), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    }
}

TEST(Uuid, RefusesAnythingButTheTextForm)
{
    const std::vector<std::string> refused = {
        "",
        "886313e1-3b8a-5372-9b90-0c9aee199e5",     // a digit short
        "886313e1-3b8a-5372-9b90-0c9aee199e5d0",   // a digit over
        "886313e13b8a53729b900c9aee199e5d",        // no dashes
        "886313e1-3b8a-5372-9b900-c9aee199e5d",    // a dash out of place
        "886313e1-3b8a-5372-9b90+0c9aee199e5d",    // something else where a dash goes
        "886313e1-3b8a-5372-9b90-0c9aee199e5g",    // not a hex digit
        "{886313e1-3b8a-5372-9b90-0c9aee199e5d}",  // braces
        " 886313e1-3b8a-5372-9b90-0c9aee199e5d",   // a leading space
        "886313e1-3b8a-5372-9b90-0c9aee199e5d ",   // a trailing space
        std::string("886313e1-3b8a-5372-9b90-0c9aee199e5\0", 36),
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(ParseUuid(text)) << '"' << text << '"';
}

TEST(Uuid, NameBasedUuidsMatchPublishedValues)
{
    // RFC 4122 appendix C: the DNS and URL namespaces. Values as Python's uuid.uuid5 gives them.
    const auto dns = *ParseUuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    const auto url = *ParseUuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    struct Case {
        netdmx::Uuid nameSpace;
        std::string name;
        std::string uuid;
    };
    const std::vector<Case> cases = {
        {dns, "python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
        {url, "http://python.org/", "4c565f0d-3f5a-5890-b41b-20cf47701c5e"},
        {dns, "", "4ebd0208-8328-5d69-8c44-ec50939c0967"},
    };
    for (const Case& c : cases) {
        const auto uuid = netdmx::NameBasedUuid(c.nameSpace, c.name);
        ASSERT_TRUE(uuid) << c.name;
        EXPECT_EQ(UuidText(*uuid), c.uuid) << c.name;
    }
}

}  // namespace
