// The status page's token: 256 bits from the system's generator as 64 hexadecimal digits, made
// at the first start of the server and kept in a file that only the user can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

// A new token; nullopt when the system gives no random bytes.
std::optional<std::string> NewToken();

// Whether `text` is a token as the bridge keeps one: 32 to 256 visible characters, no spaces (one
// written by hand into the file is taken too).
bool IsTokenText(std::string_view text);

struct TokenFileResult {
    std::string token;  // empty when there is none
    bool made = false;  // the file was made now
    std::string error;  // why there is no token
};

// The token in the file at `path` (UTF-8, as the program's paths are), made and written there
// (user only) when the file is missing. The error names the path as sys::pathText gives it.
TokenFileResult LoadOrMakeToken(const std::string& path);

}  // namespace http
