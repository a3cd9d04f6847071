// One HTTP/1.1 request read from a connection's bytes, with the server's bounds: a request line
// and headers of at most 8 KiB, a body of at most 64 KiB given by Content-Length. A reader per
// connection takes the bytes as they come and gives each whole request in turn (a client may
// send the next one before the answer).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

constexpr std::size_t HeadLimit = 8 * 1024;   // request line and headers, their empty line included
constexpr std::size_t BodyLimit = 64 * 1024;

struct Request {
    std::string method;  // as sent: GET, POST, ...
    std::string path;    // the target up to '?', as sent
    std::string query;   // after '?', without it
    int minorVersion = 1;  // HTTP/1.0 or HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
    std::string body;

    // The value of the header `lowerName`; nullopt when absent. Of several, the first.
    std::optional<std::string_view> header(std::string_view lowerName) const;
    // Whether the client keeps the connection for another request.
    bool keepAlive() const;
};

class RequestReader {
public:
    enum class Result {
        NeedMore,  // no whole request yet
        Ready,     // `request` holds the next one
        Fault,     // the bytes are no request that the server takes: answer `status` and close
    };

    // Takes the bytes that arrived. A connection adds one read's worth, and reads again only
    // while next() needs more, so that what is kept stays within the bounds and a read.
    void add(std::string_view bytes);
    // The next whole request, if there is one.
    Result next(Request& request);
    // The status of a Fault: 400, 413, 431, 501 or 505.
    int faultStatus() const { return faultStatus_; }
    // Bytes of a request begun and not yet whole.
    bool midRequest() const { return !buffer_.empty(); }

private:
    Result fault(int status);

    std::string buffer_;
    int faultStatus_ = 0;
};

}  // namespace http
