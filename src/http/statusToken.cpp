/*
 * Reads the token from its file or, when the file is missing, draws random bytes, spells them in
 * hexadecimal and writes them there. LoadOrMakeToken drives the other two: IsTokenText judges what
 * was read, NewToken supplies what is written. The result carries either a token or an error.
 */
#include "http/statusToken.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/sys/randomBytes.h"
#include "platform/sys/userFiles.h"

namespace http {

std::optional<std::string> NewToken()
{
    std::array<std::uint8_t, 32> bytes{};
    if (!sys::randomBytes(bytes))
        return std::nullopt;
    constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t byte : bytes) {
        // High half first: the byte 0x3f becomes "3", then "f".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

bool IsTokenText(std::string_view text)
{
    return text.size() >= 32 && text.size() <= 256 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F && c != ';' && c != '"'; });
}

TokenFileResult LoadOrMakeToken(const std::string& path)
{
    TokenFileResult result;
    const sys::FileRead read = sys::readWholeFile(path, 4096);
    if (read.status == sys::FileRead::Status::Read) {
        std::string_view text = read.content;
        // The write below ends the token with a newline, which IsTokenText would refuse.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        if (!IsTokenText(text)) {
            result.error = sys::pathText(path) + " holds no token (32 to 256 visible characters on one line)";
            return result;
        }
        result.token = std::string(text);
        return result;
    }
    // A file that exists but cannot be read must not be replaced with a new token.
    if (read.status == sys::FileRead::Status::Failed) {
        result.error = "cannot read " + sys::pathText(path) + ": " + read.error;
        return result;
    }
    const std::optional<std::string> token = NewToken();
    if (!token) {
        result.error = "the system gives no random numbers for a token";
        return result;
    }
    if (std::string failed = sys::replaceFile(path, *token + "\n", sys::FileAccess::UserOnly); !failed.empty()) {
        result.error = failed;
        return result;
    }
    // Set only after the write succeeded, so a token given out is also in the file.
    result.token = *token;
    result.made = true;
    return result;
}

}  // namespace http
