#include "http/statusServer.h"

#include "http/httpRequest.h"
#include "http/httpResponse.h"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool sendAll(net::TcpConnection& connection, const std::string& bytes)
{
    return connection.send(bytes.data(), static_cast<int>(bytes.size()),
                           static_cast<int>(ReadTimeLimit.count())) == static_cast<int>(bytes.size());
}

// What the client still sends after a refusal is read and dropped for a moment before the close:
// a close with bytes unread resets the connection, and the client might lose the answer.
void drain(net::TcpConnection& connection)
{
    constexpr int MaxBytes = 2 << 20;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    char chunk[4096];
    for (int read = 0; read < MaxBytes;) {
        const int waitMs = millisecondsLeft(until);
        const int got = waitMs > 0 ? connection.receive(chunk, sizeof chunk, waitMs) : -1;
        if (got <= 0)
            return;
        read += got;
    }
}

}  // namespace

StatusServer::StatusServer(Site site)
    : site_(std::move(site)),
      server_([this](net::TcpConnection& connection) { serve(connection); },
              net::TcpServer::Limits{MaxConnections, true})
{
}

StatusServer::~StatusServer()
{
    stop();
}

bool StatusServer::start(std::string& error)
{
    if (!server_.activate(site_.boundAddress, site_.port, error))
        return false;
    port_ = server_.localPort();  // the system's choice for port 0
    return true;
}

void StatusServer::stop()
{
    server_.closeAll();
    port_ = 0;
}

int StatusServer::port() const
{
    return port_;
}

int StatusServer::connections() const
{
    return server_.connectionCount();
}

void StatusServer::serve(net::TcpConnection& connection)
{
    // The port that the Host header must name, as start() knows it; a connection accepted
    // before that (only with port 0) sees the one asked for.
    Site site = site_;
    if (const int bound = port_; bound != 0)
        site.port = bound;
    RequestReader reader;
    char chunk[4096];
    Clock::time_point deadline = Clock::now() + ReadTimeLimit;
    for (int served = 0; served < RequestsPerConnection;) {
        Request request;
        const RequestReader::Result result = reader.next(request);
        if (result == RequestReader::Result::Fault) {
            sendAll(connection, ResponseBytes(FaultResponse(reader.faultStatus()), false, false));
            drain(connection);
            return;
        }
        if (result == RequestReader::Result::Ready) {
            ++served;
            const bool keepAlive = request.keepAlive() && served < RequestsPerConnection;
            const Response response = Respond(request, site);
            if (!sendAll(connection, ResponseBytes(response, keepAlive, request.method == "HEAD")) || !keepAlive)
                return;
            deadline = Clock::now() + ReadTimeLimit;
            continue;
        }
        const int waitMs = millisecondsLeft(deadline);
        const int got = waitMs > 0 ? connection.receive(chunk, sizeof chunk, waitMs) : -1;
        if (got <= 0) {
            // A request begun and not finished in time is told so; an idle connection just ends.
            if (got < 0 && reader.midRequest() && millisecondsLeft(deadline) == 0)
                sendAll(connection, ResponseBytes(FaultResponse(408), false, false));
            return;
        }
        reader.add(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
}

}  // namespace http
