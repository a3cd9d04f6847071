// Thread-blocking TCP server: an accepting thread hands each connection to a worker thread of
// its own, which runs the accept handler from acceptance to close.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace net {

// One accepted connection. Its worker thread uses it; closeAll() of its server may shut it
// down from another thread, which wakes a receive or send that blocks on it.
class TcpConnection {
public:
    virtual ~TcpConnection() = default;

    // Peer IPv4 address in dotted decimal and peer port in decimal, taken at acceptance.
    virtual const std::string& peerAddress() const = 0;
    virtual const std::string& peerPort() const = 0;

    // One receive call: bytes received (1..count), 0 when the peer has closed, -1 on an error.
    // With timeoutMs >= 0 it waits at most that long for data and returns -1 when none came.
    virtual int receive(void* buffer, int count, int timeoutMs = -1) = 0;
    // One send call: bytes sent, or -1 on an error. With timeoutMs >= 0 it gives up with -1 when
    // the peer has not taken all of them within that time.
    virtual int send(const void* buffer, int count, int timeoutMs = -1) = 0;
    // Shuts the connection down in both directions, then closes the socket. Idempotent.
    virtual void close() = 0;
};

class TcpServer {
public:
    // Runs on a worker thread, once per connection; the connection is closed and released
    // when it returns.
    using AcceptHandler = std::function<void(TcpConnection&)>;
    // Runs on the accepting thread for each connection accepted, before its worker starts and
    // before a byte of it is read, with the peer's address in dotted decimal: false closes the
    // connection at once, and no worker serves it.
    using AcceptFilter = std::function<bool(const std::string& peerAddress)>;

    static constexpr int Backlog = 5;
    static constexpr int MaxConnections = 10;

    // How many connections are served at once, and what becomes of one beyond them.
    struct Limits {
        int connections = MaxConnections;
        // false: it waits in the backlog for a worker; true: it is closed as soon as accepted, so
        // that a flood of connections holds nothing but the workers.
        bool closeBeyond = false;
    };

    explicit TcpServer(AcceptHandler onAccept);
    TcpServer(AcceptHandler onAccept, Limits limits);
    TcpServer(AcceptHandler onAccept, AcceptFilter admits);
    TcpServer(AcceptHandler onAccept, AcceptFilter admits, Limits limits);
    ~TcpServer();  // deactivates and ends every open connection (closeAll)
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds an IPv4 stream socket to address:port, listens and starts the accepting thread. On
    // failure it stays inactive and `error` says why ("Could not bind socket. Address and port
    // are already in use." for a port in use). Does nothing and returns true while already active.
    // No other socket can take the port while it listens, and a restart right after a
    // deactivation binds again. POSIX: address reuse on, so that connections left in TIME_WAIT
    // do not stop a restart. Windows: exclusive address use (address reuse there would let
    // another program bind the same port).
    bool activate(const std::string& address, int port, std::string& error);
    // Closes the listening socket and ends the accepting thread. Connections being served go on.
    void deactivate();
    // True between a successful activate() and deactivate(). Read on the thread that activates.
    bool active() const;
    // The bound port (useful with port 0); 0 while inactive.
    int localPort() const;

    // Ends every open connection (their handlers see the connection closed) and waits for all
    // workers to end. A handler that blocks on something other than its connection delays it.
    void closeAll();

    // Number of connections being served now. Any thread.
    int connectionCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
