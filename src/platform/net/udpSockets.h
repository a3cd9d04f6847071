// The sockets of the UDP server and client as each socket backend of this folder makes them
// (udpPosix.cpp, udpWin32.cpp); their portable half (udp.cpp) runs them. Not part of any
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net {

class UdpListeningSocket {
public:
    // Binds an IPv4 datagram socket to 0.0.0.0:port (no other socket can take the port
    // meanwhile) with broadcast on and a receive buffer of UdpServer::ReceiveBufferBytes; null,
    // with the reason in `error`, when it cannot.
    static std::unique_ptr<UdpListeningSocket> open(int port, std::string& error);
    virtual ~UdpListeningSocket() = default;  // closes the socket

    // The next datagram, into `buffer`, and its sender's address in dotted decimal. Waits at most
    // UdpServer::WaitMs for one, and not beyond a wake(); nothing then, and nothing for a datagram
    // that could not be received. The listener thread.
    virtual std::optional<std::size_t> receive(std::uint8_t* buffer, std::size_t capacity,
                                               std::string& peerAddress) = 0;
    // Ends the listener thread's wait. The owner's thread.
    virtual void wake() = 0;
    virtual int port() const = 0;  // the bound port
};

class UdpSendingSocket {
public:
    // An IPv4 datagram socket with broadcast on, which the system binds at its first send; null,
    // with the reason in `error`, when it cannot be made.
    static std::unique_ptr<UdpSendingSocket> open(std::string& error);
    virtual ~UdpSendingSocket() = default;  // closes the socket

    // Sends one datagram to host:port (dotted decimal): the bytes that went out, or nothing with
    // the reason in `error` ("Invalid address or port." for a bad one).
    virtual std::optional<std::size_t> sendTo(const std::string& host, int port, const void* buffer,
                                              std::size_t count, std::string& error) = 0;
};

}  // namespace net
