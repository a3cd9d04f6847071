// SHA-1 of the system against the values of FIPS 180 and RFC 3174.
#include "platform/sys/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const sys::Sha1Digest& digest)
{
    constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

TEST(Sha1, MatchesTheStandardsValues)
{
    struct Case {
        const char* what;
        std::string input;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> input(c.input.begin(), c.input.end());
        const auto digest = sys::sha1(input);
        ASSERT_TRUE(digest) << c.what;
        EXPECT_EQ(hex(*digest), c.digest) << c.what;
    }
}

}  // namespace
