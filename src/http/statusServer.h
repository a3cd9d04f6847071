// The HTTP server of the status page, /api/status, /metrics and POST /api/outputs, on threads of
// its own: one accepting thread and one worker per connection, at most 16 at once (a connection
// beyond them is closed at once). A request must arrive whole within 5 s of the connection or the
// answer before; an answer that the client does not take within 5 s ends the connection. Nothing
// here waits for the bridge: the snapshot and the switch return at once (statusSnapshot.h).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "http/statusRoutes.h"
#include "platform/net/tcpServer.h"

namespace http {

constexpr int MaxConnections = 16;
constexpr std::chrono::milliseconds ReadTimeLimit{5000};
// Requests served on one connection before it is closed (a client opens another).
constexpr int RequestsPerConnection = 1000;

class StatusServer {
public:
    // `site`: where it listens, the token and the sources.
    explicit StatusServer(Site site);
    ~StatusServer();  // stop()
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // Listens on the site's address and port; false, with `error` saying why, when it cannot.
    bool start(std::string& error);
    // Stops listening and ends every connection, waiting for their workers. Nothing the second time.
    void stop();
    // The port it listens on (the one the system chose for port 0); 0 while stopped. Any thread.
    int port() const;
    // Connections being served now. Any thread.
    int connections() const;

private:
    void serve(net::TcpConnection& connection);

    const Site site_;
    std::atomic<int> port_{0};  // listening on, once started
    net::TcpServer server_;
};

}  // namespace http
