// The server on loopback with real sockets: answers on a kept connection, and its bounds (a huge
// header, more connections than it serves, a request that never ends).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/statusServer.h"
#include "support/loopbackPeer.h"

using namespace std::chrono_literals;

namespace {

// `head` runs through the blank line that ends the headers, so `body` starts at the first byte
// after it.
struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

// The answers on one connection, each with its status and its body by Content-Length. Read as
// they come, many bytes a read: read byte by byte they took seconds under a loaded Wine, and the
// server had rightly closed the kept connection 5 s after its last answer before the next
// request went out.
class Answers {
public:
    explicit Answers(loopback::TcpPeer& peer) : peer_(peer) {}

    // `waitMs`: for the answer to begin.
    std::optional<Answer> next(bool headOnly = false, int waitMs = 3000)
    {
        // The search comes before any read, because one read can bring the end of one answer and
        // the whole of the next. With a complete head already held, nothing is received. `waitMs`
        // counts only while nothing at all is held; once part of a head is here, each further read
        // gets 3000 ms.
        std::size_t end = 0;
        while ((end = bytes_.find("\r\n\r\n")) == std::string::npos)
            if (!more(bytes_.empty() ? waitMs : 3000))
                return std::nullopt;
        end += 4;
        Answer answer;
        answer.head = bytes_.substr(0, end);
        // "HTTP/1.1 " takes nine characters, so the three digits of the code start at index 9:
        // "HTTP/1.1 431 ..." gives 431.
        answer.status = std::stoi(answer.head.substr(9, 3));
        const std::size_t length = answer.head.find("Content-Length: ");
        // "Content-Length: " is 16 characters long, and `stoul` stops at the line's end. The
        // answer to a HEAD may state the length of a body that is not sent; waiting for those
        // bytes would run into the time limit, so `headOnly` takes the size as 0.
        const std::size_t size = headOnly ? 0 : std::stoul(answer.head.substr(length + 16));
        while (bytes_.size() < end + size)
            if (!more(3000))
                return std::nullopt;
        answer.body = bytes_.substr(end, size);
        // Only this answer is removed; bytes of the next one stay at the front for the next call.
        bytes_.erase(0, end + size);
        return answer;
    }

private:
    bool more(int waitMs)
    {
        char chunk[4096];
        const int got = peer_.receive(chunk, sizeof chunk, waitMs);
        if (got <= 0)
            return false;
        bytes_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    // Held by reference: the peer must outlive this object.
    loopback::TcpPeer& peer_;
    // Several answers on one connection need the same `Answers` object, since a second one would
    // miss what the first had read ahead.
    std::string bytes_;  // received and not yet taken
};

bool sendText(loopback::TcpPeer& peer, const std::string& text)
{
    return peer.send(text.data(), text.size());
}

class StatusServerOnLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so the Host line can be built only after
        // `start`, once `port()` tells which one it is.
        http::Site site{"127.0.0.1", 0, "0123456789abcdef0123456789abcdef", {}};
        site.sources.snapshot = [] {
            http::StatusSnapshot status;
            status.version = "test";
            return status;
        };
        site.sources.switchOutputs = [](const http::OutputsSwitch&) {};
        server_ = std::make_unique<http::StatusServer>(site);
        std::string error;
        ASSERT_TRUE(server_->start(error)) << error;
        host_ = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
    }

    // `more` is whole header lines, each with its own line end. The last "\r\n" is the empty line
    // that ends the request; without it the server would go on waiting for headers.
    std::string get(const std::string& path, const std::string& more = "")
    {
        return "GET " + path + " HTTP/1.1\r\n" + host_ + more + "\r\n";
    }

    std::unique_ptr<http::StatusServer> server_;
    std::string host_;
};

}  // namespace

TEST_F(StatusServerOnLoopback, AnswersRequestsOneAfterAnotherOnOneConnection)
{
    loopback::TcpPeer peer(server_->port());
    ASSERT_TRUE(peer.connected());
    // All three requests go out before an answer is read, so the reads below rely on the answers
    // coming in the order of the requests.
    ASSERT_TRUE(sendText(peer, get("/api/status") + get("/metrics") + "HEAD / HTTP/1.1\r\n" + host_ + "\r\n"));
    Answers answers(peer);
    const auto status = answers.next();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_NE(status->body.find("\"version\":\"test\""), std::string::npos);
    // Without such a header a browser does not let a page of another origin read the answer.
    EXPECT_EQ(status->head.find("Access-Control"), std::string::npos);
    const auto metrics = answers.next();
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("lumeto_bridge_info{version=\"test\"} 1"), std::string::npos);
    const auto head = answers.next(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The connection has stayed open through three answers; this request is the one that asks for
    // its end, which is awaited after the page.
    ASSERT_TRUE(sendText(peer, get("/", "Connection: close\r\n")));
    const auto page = answers.next();
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<title>Receive Data From LumetoNet</title>"), std::string::npos);
    EXPECT_TRUE(peer.closedByPeer(2000));
}

TEST_F(StatusServerOnLoopback, AHugeHeaderIsRefusedWith431AndTheConnectionEnds)
{
    loopback::TcpPeer peer(server_->port());
    ASSERT_TRUE(peer.connected());
    // The header is 1048576 letters long and has no line end, so the refusal has to come from its
    // size and not from a request read to its end.
    sendText(peer, "GET / HTTP/1.1\r\n" + host_ + "X-Huge: " + std::string(1 << 20, 'a'));  // may fail once refused
    const auto answer = Answers(peer).next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 431);
    EXPECT_TRUE(peer.closedByPeer(2000));
}

TEST_F(StatusServerOnLoopback, ServesSixteenAtOnceAndEndsWhatIdlesBeyondFiveSeconds)
{
    std::vector<std::unique_ptr<loopback::TcpPeer>> held;
    for (int i = 0; i < http::MaxConnections; ++i) {
        held.push_back(std::make_unique<loopback::TcpPeer>(server_->port()));
        ASSERT_TRUE(held.back()->connected());
    }
    // One peer sends a request line and stops, the others send nothing. Only the first is expected
    // to get an answer before its end.
    ASSERT_TRUE(sendText(*held[0], "GET / HTTP/1.1\r\n"));  // and never the rest
    const auto start = std::chrono::steady_clock::now();
    // A connect can succeed before the server has accepted the connection, so its own count is
    // awaited before the one beyond the limit is tried.
    while (server_->connections() < http::MaxConnections && std::chrono::steady_clock::now() - start < 2s)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server_->connections(), http::MaxConnections);
    loopback::TcpPeer beyond(server_->port(), 2000);
    EXPECT_TRUE(beyond.closedByPeer(1000)) << "a seventeenth connection is closed at once";

    // The wait must be longer than the server's 5 s; the usual 3000 ms would give up before the
    // answer is due.
    const auto late = Answers(*held[0]).next(false, 8000);  // 5 s after it began
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 408);
    // From 1, as `held[0]` has had its answer. The time these have idled already counts, so 3000
    // ms each is enough.
    for (std::size_t i = 1; i < held.size(); ++i)
        EXPECT_TRUE(held[i]->closedByPeer(3000)) << "idle connection " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);

    // Ended connections must give their places back: with all of them still counted, this one
    // would be turned away too.
    loopback::TcpPeer after(server_->port());
    ASSERT_TRUE(sendText(after, get("/api/status")));
    const auto answer = Answers(after).next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}
