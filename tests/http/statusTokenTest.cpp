// The token file: made once and kept, a token of one's own taken, and its path, UTF-8 inside the
// program, named in the messages as the system's texts carry it (Windows: the ANSI code page).
#include "http/statusToken.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys/userFiles.h"
#include "support/testProcess.h"

namespace {

namespace fs = std::filesystem;

fs::path fromUtf8(const std::string& path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

class StatusTokenFile : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(fromUtf8(folder)); }

    // A folder whose name has a letter beyond ASCII ("Café"), in UTF-8.
    const std::string folder = testing::TempDir() + "lumeto-token-Caf\xC3\xA9-" + std::to_string(testProcess::id());
};

}  // namespace

TEST_F(StatusTokenFile, IsMadeOnceAndKeptInAFolderNamedInAnyLetters)
{
    const std::string path = folder + "/status-token";
    const http::TokenFileResult made = http::LoadOrMakeToken(path);
    ASSERT_EQ(made.error, "");
    EXPECT_TRUE(made.made);
    EXPECT_EQ(made.token.size(), 64u);
    EXPECT_TRUE(http::IsTokenText(made.token));
    const sys::FileRead written = sys::readWholeFile(path, 1000);
    ASSERT_EQ(written.status, sys::FileRead::Status::Read) << written.error;
    EXPECT_EQ(written.content, made.token + "\n");

    const http::TokenFileResult again = http::LoadOrMakeToken(path);
    EXPECT_EQ(again.error, "");
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.token, made.token);
}

TEST_F(StatusTokenFile, TakesATokenOfOnesOwnAndNamesAFileWithoutOneAsTheSystemsTextsDo)
{
    const std::string path = folder + "/token";
    ASSERT_EQ(sys::replaceFile(path, "a-token-of-our-own-written-by-hand-0123456789\r\n"), "");
    EXPECT_EQ(http::LoadOrMakeToken(path).token, "a-token-of-our-own-written-by-hand-0123456789");

    ASSERT_EQ(sys::replaceFile(path, "too short\n"), "");
    const http::TokenFileResult none = http::LoadOrMakeToken(path);
    EXPECT_EQ(none.token, "");
    EXPECT_EQ(none.error, sys::pathText(path) + " holds no token (32 to 256 visible characters on one line)");
}
