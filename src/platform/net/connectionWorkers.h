// The worker threads of a TCP server's connections, shared by the socket backends of this
// folder; not part of any interface. One worker per connection, at most a given number at once.
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/tcpServer.h"

namespace net {

// A connection as a backend serves it: another thread can end it.
class ServedConnection : public TcpConnection {
public:
    ServedConnection(std::string peerAddress, std::string peerPort)
        : address_(std::move(peerAddress)), port_(std::move(peerPort))
    {
    }
    const std::string& peerAddress() const final { return address_; }
    const std::string& peerPort() const final { return port_; }

    // From another thread: ends the connection and wakes the worker's blocking calls; the
    // worker still closes.
    virtual void shutdownBoth() = 0;

private:
    const std::string address_;
    const std::string port_;
};

class ConnectionWorkers {
public:
    explicit ConnectionWorkers(int limit) : limit_(limit) {}
    ~ConnectionWorkers() { closeAll(); }
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    // The accepting thread: joins the workers that have ended, then, with `wait`, waits while
    // every worker is busy (further connections wait in the backlog). False once stopping.
    bool waitForSlot(bool wait = true);
    // Sets or clears stopping; setting it ends a waitForSlot. The owner's thread.
    void setStopping(bool on);
    // Runs onAccept on a worker thread of the connection's own, then closes the connection and
    // gives its slot back. False, with no slot taken, when no thread could be made; the connection
    // is dropped then, and its destructor closes it.
    bool start(std::shared_ptr<ServedConnection> connection, const TcpServer::AcceptHandler& onAccept);
    // Ends every open connection and waits for all workers to end.
    void closeAll();
    int serving() const;  // any thread

private:
    struct Worker {
        std::shared_ptr<ServedConnection> connection;
        std::thread thread;
        bool done = false;  // guarded by lock_
    };

    const int limit_;
    mutable std::mutex lock_;  // guards workers_, serving_, stopping_
    std::condition_variable slotFree_;
    std::list<Worker> workers_;
    int serving_ = 0;
    bool stopping_ = false;
};

}  // namespace net
