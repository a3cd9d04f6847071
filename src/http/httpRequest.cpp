/*
 * Cuts a connection's stream of bytes into requests. add() gathers the bytes in the reader's
 * buffer; next() looks for the end of the head, checks the request line and the headers, and waits
 * for the body that Content-Length announces. Until a request is whole it stays in the buffer and
 * each call parses it afresh; a whole one is removed, and what follows it is kept for the next
 * call. The first fault is final for the reader, whatever is added later.
 */
#include "http/httpRequest.h"

#include <algorithm>

namespace http {

namespace {

// The characters of a token (RFC 9110): method and header names.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9')
        return true;
    if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z')
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// A header value: visible characters, spaces and tabs, and bytes of 0x80 and above.
bool isFieldValue(std::string_view text)
{
    // Refuses control characters, such as a CR left inside a line. The cast keeps bytes of 0x80
    // and above from counting as negative where char is signed.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7F);
    });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Where the head ends (after its empty line) and how long that line break is; npos while it has
// not ended. Lines end in CRLF; a bare LF is taken too, as RFC 9112 allows.
std::pair<std::size_t, std::size_t> headEnd(std::string_view bytes)
{
    // Each line feed is tried as the end of a line with an empty one after it. For "A", CR, LF,
    // CR, LF the first is at 2 and CR LF follows, so the head ends at 5 with a break of 2.
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n')
            return {at + 2, 1};
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n')
            return {at + 3, 2};
    }
    return {std::string_view::npos, 0};
}

// The next line of `head` from `at` without its line break; moves `at` past it.
std::string_view nextLine(std::string_view head, std::size_t& at)
{
    const std::size_t end = head.find('\n', at);
    std::string_view line = head.substr(at, end - at);
    at = end == std::string_view::npos ? head.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Content-Length of at most nine digits (more is beyond any body the server takes).
bool parseLength(std::string_view text, std::size_t& length)
{
    // Nine digits stay below 2^32, so the sum fits even a 32-bit size_t.
    if (!isDigits(text) || text.size() > 9)
        return false;
    length = 0;
    for (const char c : text)
        length = length * 10 + static_cast<std::size_t>(c - '0');
    return true;
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view lowerName) const
{
    // Names are compared exactly; next() stores them in lower case, so a `lowerName` with capitals
    // would find nothing there. The view points into this Request.
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return std::string_view(value);
    return std::nullopt;
}

bool Request::keepAlive() const
{
    const std::string connection = lowered(header("connection").value_or(""));
    const auto has = [&](std::string_view word) { return connection.find(word) != std::string::npos; };
    // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes it unless asked to
    // keep it.
    return minorVersion >= 1 ? !has("close") : has("keep-alive");
}

void RequestReader::add(std::string_view bytes)
{
    buffer_.append(bytes);
}

RequestReader::Result RequestReader::fault(int status)
{
    faultStatus_ = status;
    return Result::Fault;
}

RequestReader::Result RequestReader::next(Request& request)
{
    if (faultStatus_ != 0)
        return Result::Fault;
    // Empty lines before a request are to be ignored (RFC 9112, 2.2).
    const std::size_t start = buffer_.find_first_not_of("\r\n");
    // Nothing but line breaks so far: they are dropped, so that midRequest() does not report a
    // request as begun.
    if (start == std::string::npos) {
        buffer_.clear();
        return Result::NeedMore;
    }
    // This view and those cut from it point into buffer_, which must not change until their parts
    // are copied.
    const std::string_view bytes = std::string_view(buffer_).substr(start);
    const auto [end, breakLength] = headEnd(bytes);
    // With no end in sight all of these bytes belong to the head, so one that never ends is
    // refused once it passes the limit.
    if (end == std::string_view::npos)
        return bytes.size() > HeadLimit ? fault(431) : Result::NeedMore;
    if (end > HeadLimit)
        return fault(431);
    // Leaves off the empty line but keeps the line break of the last header, so the header loop
    // ends exactly at head.size().
    const std::string_view head = bytes.substr(0, end - breakLength);

    Request parsed;
    std::size_t at = 0;
    const std::string_view requestLine = nextLine(head, at);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    // With a single space both searches find the same one, and a part is missing. Further spaces
    // fall inside `target`, where the check below refuses them.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return fault(400);
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    if (!isToken(method) || target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u > 0x20 && u < 0x7F;
        }))
        return fault(400);
    // "HTTP/2.0" is a version that is not served (505); "HTML/1.1" is no HTTP at all (400).
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1.")
        return fault(version.substr(0, 5) == "HTTP/" ? 505 : 400);
    if (version[7] != '0' && version[7] != '1')
        return fault(505);
    parsed.method = std::string(method);
    const std::size_t question = target.find('?');
    parsed.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        parsed.query = std::string(target.substr(question + 1));
    parsed.minorVersion = version[7] - '0';

    std::optional<std::size_t> contentLength;
    while (at < head.size()) {
        const std::string_view line = nextLine(head, at);
        const std::size_t colon = line.find(':');
        // A line folded onto the one before (obsolete), or a name with spaces, is refused.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return fault(400);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!isFieldValue(value))
            return fault(400);
        std::string name = lowered(line.substr(0, colon));
        // Content-Length alone says where a body ends here; the bytes of a chunked one would be
        // taken for the next request.
        if (name == "transfer-encoding")
            return fault(501);
        if (name == "content-length") {
            std::size_t length = 0;
            // The same length given twice passes; two different ones are refused, as they disagree
            // on where the next request begins. More than nine digits answer 413, other bad values
            // 400.
            if (!parseLength(value, length) || (contentLength && *contentLength != length))
                return fault(value.size() > 9 && isDigits(value) ? 413 : 400);
            contentLength = length;
        }
        if (name == "host" && parsed.header("host"))
            return fault(400);
        parsed.headers.emplace_back(std::move(name), std::string(value));
    }
    if (parsed.minorVersion == 1 && !parsed.header("host"))
        return fault(400);
    const std::size_t bodyLength = contentLength.value_or(0);
    // Judged by the announced length, before any waiting for the body itself.
    if (bodyLength > BodyLimit)
        return fault(413);
    if (bytes.size() - end < bodyLength)
        return Result::NeedMore;
    parsed.body = std::string(bytes.substr(end, bodyLength));
    // From here on `bytes` and its views are invalid; `parsed` owns copies. Counting `start` in
    // removes the skipped line breaks too.
    buffer_.erase(0, start + end + bodyLength);
    request = std::move(parsed);
    return Result::Ready;
}

}  // namespace http
