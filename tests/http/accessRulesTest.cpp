// The access rules' pieces: the Host check, the token's comparison and where a request carries it.
#include <gtest/gtest.h>

#include "http/accessRules.h"

using namespace http;

TEST(AccessRules, HostMustNameTheBoundAddressOrLocalhost)
{
    struct Case {
        const char* host;
        const char* bound;
        bool named;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"localhost:8080", "127.0.0.1", true},
        {"LocalHost:8080", "127.0.0.1", true},
        {"127.0.0.1:8081", "127.0.0.1", false},
        {"evil.example:8080", "127.0.0.1", false},  // DNS rebinding
        {"127.0.0.2:8080", "127.0.0.1", false},
        {"198.18.0.1:8080", "198.18.0.1", true},
        {"localhost:8080", "198.18.0.1", true},
        {"198.18.0.2:8080", "198.18.0.1", false},
        {"198.18.0.2:8080", "0.0.0.0", true},
        {"showpc.local:8080", "0.0.0.0", false},
        {"", "127.0.0.1", false},
        {"[::1]:8080", "127.0.0.1", false},
        {"127.0.0.1:", "127.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostNamesServer(c.host, c.bound, 8080), c.named) << c.host << " bound to " << c.bound;
}

TEST(AccessRules, TokensAreTheSameOnlyWhenEqualAndNotEmpty)
{
    EXPECT_TRUE(SameToken("abc123", "abc123"));
    EXPECT_FALSE(SameToken("abc124", "abc123"));
    EXPECT_FALSE(SameToken("abc12", "abc123"));
    EXPECT_FALSE(SameToken("abc1234", "abc123"));
    EXPECT_FALSE(SameToken("", ""));  // a server without a token lets nobody in
    EXPECT_FALSE(SameToken("x", ""));
}

TEST(AccessRules, FindsTheTokenInEachPlace)
{
    EXPECT_EQ(BearerToken("Bearer abc").value_or("-"), "abc");
    EXPECT_EQ(BearerToken("bearer   abc").value_or("-"), "abc");
    EXPECT_FALSE(BearerToken("Basic YWJj"));
    EXPECT_FALSE(BearerToken("Bearer "));
    EXPECT_FALSE(BearerToken("Bearer a b"));
    EXPECT_EQ(CookieToken("a=1; bridge_token=abc; b=2").value_or("-"), "abc");
    EXPECT_EQ(CookieToken("bridge_token=\"abc\"").value_or("-"), "abc");
    EXPECT_FALSE(CookieToken("xbridge_token=abc; bridge_tokenx=abc"));
    EXPECT_EQ(FormToken("a=1&token=ab%2Bc+d").value_or("-"), "ab+c d");
    EXPECT_FALSE(FormToken("token=ab%2"));
    EXPECT_FALSE(FormToken("nothing=1"));
}

TEST(AccessRules, LoopbackIsAll127Addresses)
{
    EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(IsLoopbackAddress("127.255.0.9"));
    EXPECT_FALSE(IsLoopbackAddress("0.0.0.0"));
    EXPECT_FALSE(IsLoopbackAddress("198.18.0.1"));
    EXPECT_FALSE(IsLoopbackAddress("127.0.0"));
}
