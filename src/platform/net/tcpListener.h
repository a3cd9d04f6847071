// The listening socket of a TCP server as each socket backend of this folder makes it
// (tcpServerPosix.cpp, tcpServerWin32.cpp); the server's portable half (tcpServer.cpp) runs it.
// Not part of any interface.
#pragma once

#include <memory>
#include <string>

#include "platform/net/connectionWorkers.h"

namespace net {

class TcpListener {
public:
    // Binds an IPv4 stream socket to address:port and listens, so that no other socket can take
    // the port; null with the reason in `error` when it cannot ("Could not bind socket. Address
    // and port are already in use." for a port in use).
    static std::unique_ptr<TcpListener> open(const std::string& address, int port, std::string& error);
    virtual ~TcpListener() = default;  // closes the socket

    enum class Accept {
        Connection,  // one was taken from the backlog
        Failed,      // that one connection failed (reset or aborted); the next can be taken at once
        None,        // none pending, or the system is short of something: wait before the next try
    };
    // Takes one connection without waiting. The accepting thread.
    virtual Accept accept(std::shared_ptr<ServedConnection>& connection) = 0;
    // Waits until a connection may be pending, at most SocketRetryMs; false once wake() was
    // called. The accepting thread.
    virtual bool wait() = 0;
    // Ends the accepting thread's wait, and every later one. The owner's thread.
    virtual void wake() = 0;
    virtual int port() const = 0;  // the bound port
};

}  // namespace net
