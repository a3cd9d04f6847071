/*
 * Builds the bytes of an answer: the status line with its phrase, the headers common to all
 * answers, the answer's own headers, an empty line and the body. The caller decides whether the
 * connection stays open, and the Connection header tells the client.
 */
#include "http/httpResponse.h"

namespace http {

std::string_view ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

std::string ResponseBytes(const Response& response, bool keepAlive, bool headOnly)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(ReasonPhrase(response.status)) +
                        "\r\n";
    const auto header = [&](std::string_view name, std::string_view value) {
        bytes.append(name).append(": ").append(value).append("\r\n");
    };
    if (!response.contentType.empty())
        header("Content-Type", response.contentType);
    // Sent for HEAD too, with the size that the body would have, and as 0 for an empty body, so
    // that the client knows where the answer ends on a connection kept open.
    header("Content-Length", std::to_string(response.body.size()));
    header("Cache-Control", "no-store");
    header("X-Content-Type-Options", "nosniff");
    header("Referrer-Policy", "no-referrer");
    header("Connection", keepAlive ? "keep-alive" : "close");
    for (const auto& [name, value] : response.headers)
        header(name, value);
    bytes += "\r\n";
    if (!headOnly)
        bytes += response.body;
    return bytes;
}

Response TextResponse(int status, std::string_view text)
{
    // The added line feed belongs to the body and counts in Content-Length: "OK" is sent as 3
    // bytes.
    return {status, "text/plain; charset=utf-8", std::string(text) + "\n", {}};
}

}  // namespace http
