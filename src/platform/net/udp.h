// UDP server (a listener thread that hands each datagram to the owner's thread and waits until
// it has been handled) and UDP client (one unbound socket for all sends of a run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {

class UdpServer {
public:
    // Handles one datagram on the owner's thread; `bytes` is valid only during the call.
    using ReadHandler =
        std::function<void(const std::uint8_t* bytes, std::size_t size, const std::string& peerAddress)>;
    // Runs the given function on the owner's thread and returns once it has run (blocking
    // hand-over, called on the listener thread).
    using HandOver = std::function<void(std::function<void()>)>;
    // Runs hand-overs that are waiting; deactivate() calls it on the owner's thread while it
    // waits for the listener thread, so that a datagram being handed over is still handled.
    using RunPending = std::function<void()>;

    static constexpr int ReceiveBufferBytes = 250000;
    static constexpr int WaitMs = 1000;
    static constexpr std::size_t MaxDatagram = 65535;

    UdpServer(ReadHandler onRead, HandOver handOver, RunPending runPending);
    ~UdpServer();  // deactivates
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds one IPv4 datagram socket to 0.0.0.0:port with broadcast on and starts the listener
    // thread; no other socket can take the port meanwhile (Windows: exclusive address use). On
    // failure it stays inactive and `error` says why. Does nothing and returns true while
    // already active. Owner's thread.
    bool activate(int port, std::string& error);
    // Stops and joins the listener thread, then closes the socket. Owner's thread.
    void deactivate();
    bool active() const;  // owner's thread
    int localPort() const;  // the bound port; 0 while inactive

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class UdpClient {
public:
    UdpClient();
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Sends one datagram of `count` bytes to host:port (dotted decimal). The socket (broadcast
    // on, bound by the system at the first send) is created by the first call and kept. False,
    // with `error` set, when the socket layer fails or sends fewer bytes than asked. A datagram
    // that meets a closed port does not fail a later send (Windows would report the system's
    // "port unreachable" there; that report is switched off). One thread at a time.
    bool send(const std::string& host, int port, const void* buffer, std::size_t count,
              std::string& error);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
