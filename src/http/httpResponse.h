// An answer of the server and its bytes on the wire. Every answer says not to keep it in a cache
// and carries no cross-origin headers: other sites' pages get nothing from the bridge.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Response {
    int status = 200;
    std::string contentType;  // empty: no body
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides those every answer has
};

std::string_view ReasonPhrase(int status);

// The status line, the headers and (unless `headOnly`, the answer to HEAD) the body.
std::string ResponseBytes(const Response& response, bool keepAlive, bool headOnly);

// A plain answer with a line of text.
Response TextResponse(int status, std::string_view text);

}  // namespace http
