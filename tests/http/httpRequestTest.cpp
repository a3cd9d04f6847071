// The request reader: whole requests, requests in pieces and one after another, and each bound.
#include <gtest/gtest.h>

#include "http/httpRequest.h"

using http::Request;
using http::RequestReader;

namespace {

struct Case {
    const char* name;
    std::string bytes;
    int fault;  // 0: a request
};

std::string withHost(const std::string& requestLine, const std::string& more = "")
{
    return requestLine + "\r\nHost: 127.0.0.1:8080\r\n" + more + "\r\n";
}

}  // namespace

TEST(HttpRequest, ReadsMethodPathQueryHeadersAndBody)
{
    RequestReader reader;
    reader.add("POST /api/outputs?x=1 HTTP/1.1\r\nHost: localhost\r\nContent-Type:  application/json \r\n"
               "Content-Length: 14\r\n\r\n{\"ftdi\":false}");
    Request request;
    ASSERT_EQ(reader.next(request), RequestReader::Result::Ready);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/outputs");
    EXPECT_EQ(request.query, "x=1");
    EXPECT_EQ(request.header("content-type").value_or(""), "application/json");
    EXPECT_EQ(request.body, "{\"ftdi\":false}");
    EXPECT_TRUE(request.keepAlive());
    EXPECT_EQ(reader.next(request), RequestReader::Result::NeedMore);
    EXPECT_FALSE(reader.midRequest());
}

TEST(HttpRequest, TakesRequestsByteByByteAndOneAfterAnother)
{
    const std::string one = withHost("GET /a HTTP/1.1");
    const std::string two = withHost("GET /b HTTP/1.0", "Connection: close\r\n");
    RequestReader reader;
    std::vector<std::string> paths;
    for (const char c : one + two) {
        reader.add(std::string_view(&c, 1));
        Request request;
        if (reader.next(request) == RequestReader::Result::Ready) {
            paths.push_back(request.path);
            EXPECT_EQ(request.keepAlive(), request.path == "/a");
        }
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
}

TEST(HttpRequest, WaitsForTheWholeBody)
{
    RequestReader reader;
    reader.add(withHost("POST / HTTP/1.1", "Content-Length: 5\r\n") + "abc");
    Request request;
    EXPECT_EQ(reader.next(request), RequestReader::Result::NeedMore);
    EXPECT_TRUE(reader.midRequest());
    reader.add("de");
    ASSERT_EQ(reader.next(request), RequestReader::Result::Ready);
    EXPECT_EQ(request.body, "abcde");
}

TEST(HttpRequest, RefusesWhatItDoesNotTake)
{
    const std::string bigHeader = "X-Big: " + std::string(http::HeadLimit, 'a') + "\r\n";
    const Case cases[] = {
        {"plain GET", withHost("GET / HTTP/1.1"), 0},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 0},
        {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", 0},
        {"body at the limit", withHost("POST / HTTP/1.1", "Content-Length: 65536\r\n") + std::string(65536, 'x'), 0},
        {"head beyond 8 KiB", withHost("GET / HTTP/1.1", bigHeader), 431},
        {"head beyond 8 KiB, not ended", "GET / HTTP/1.1\r\n" + bigHeader, 431},
        {"request line beyond 8 KiB", "GET /" + std::string(http::HeadLimit, 'a'), 431},
        {"body beyond 64 KiB", withHost("POST / HTTP/1.1", "Content-Length: 65537\r\n"), 413},
        {"length of many digits", withHost("POST / HTTP/1.1", "Content-Length: 99999999999999999999\r\n"), 413},
        {"length not a number", withHost("POST / HTTP/1.1", "Content-Length: -1\r\n"), 400},
        {"two lengths that differ", withHost("POST / HTTP/1.1", "Content-Length: 1\r\nContent-Length: 2\r\n"), 400},
        {"chunked", withHost("POST / HTTP/1.1", "Transfer-Encoding: chunked\r\n"), 501},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", withHost("GET / HTTP/1.1", "Host: other\r\n"), 400},
        {"HTTP/2", withHost("GET / HTTP/2.0"), 505},
        {"HTTP/1.2", withHost("GET / HTTP/1.2"), 505},
        {"no version", "GET /\r\nHost: x\r\n\r\n", 400},
        {"absolute target", withHost("GET http://x/ HTTP/1.1"), 400},
        {"space in the method", withHost("G T / HTTP/1.1"), 400},
        {"header without colon", withHost("GET / HTTP/1.1", "Nothing\r\n"), 400},
        {"folded header", withHost("GET / HTTP/1.1", "X-A: a\r\n b\r\n"), 400},
        {"space before colon", withHost("GET / HTTP/1.1", "X-A : a\r\n"), 400},
        {"control byte in a value", withHost("GET / HTTP/1.1", std::string("X-A: a\x01") + "\r\n"), 400},
    };
    for (const Case& c : cases) {
        RequestReader reader;
        reader.add(c.bytes);
        Request request;
        const RequestReader::Result result = reader.next(request);
        if (c.fault == 0) {
            EXPECT_EQ(result, RequestReader::Result::Ready) << c.name;
        } else {
            EXPECT_EQ(result, RequestReader::Result::Fault) << c.name;
            EXPECT_EQ(reader.faultStatus(), c.fault) << c.name;
        }
    }
}
