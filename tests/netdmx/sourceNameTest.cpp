// The sACN source name: the program's name and the host's, within the 63 bytes a packet carries.
#include "netdmx/sourceName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SacnSourceName, IsTheProgramAndTheHostCutTo63Bytes)
{
    // "Receive Data From LumetoNet " takes 28 bytes: 35 are left for the host name.
    const std::string head = "Receive Data From LumetoNet ";
    const std::string host35(35, 'h');
    const std::string euro = "\xE2\x82\xAC";  // one character of three bytes
    struct Case {
        const char* what;
        std::string host;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a short host name", "stage-pc", head + "stage-pc"},
        {"no host name", "", "Receive Data From LumetoNet"},
        {"a host name that just fits", host35, head + host35},
        {"a longer host name is cut", host35 + "tail", head + host35},
        {"a character that fits whole stays", std::string(32, 'h') + euro + "x", head + std::string(32, 'h') + euro},
        {"a character that would be cut goes whole", std::string(33, 'h') + euro, head + std::string(33, 'h')},
    };
    for (const Case& c : cases) {
        const std::string name = netdmx::SacnSourceName(c.host);
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_LE(name.size(), 63u) << c.what;
    }
}

}  // namespace
