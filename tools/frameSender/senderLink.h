// The sender's sockets: a TCP connection to the bridge, or a UDP socket that sends datagrams
// to the bridge and receives its acknowledgements.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sender {

enum class LinkStatus { Ok, Refused, TimedOut, Closed, Failed };

class TcpLink {
public:
    TcpLink() = default;
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    LinkStatus connect(const std::string& host, int port, int timeoutMs, std::string& error);
    // One send call for the whole message: the bridge reads the length and the frame with one
    // receive call each, so a message must not reach it in pieces.
    LinkStatus send(std::span<const std::uint8_t> message, std::string& error);
    LinkStatus receiveByte(std::uint8_t& byte, int timeoutMs, std::string& error);

private:
    std::intptr_t fd_ = -1;  // the socket: a descriptor on Linux, a SOCKET on Windows
};

class UdpLink {
public:
    UdpLink() = default;
    ~UdpLink();
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Binds the acknowledgement port on all addresses; datagrams leave from that socket too.
    LinkStatus open(const std::string& host, int port, int ackPort, std::string& error);
    LinkStatus send(std::span<const std::uint8_t> datagram, std::string& error);
    // Waits at most timeoutMs for one datagram.
    LinkStatus receive(std::vector<std::uint8_t>& datagram, int timeoutMs, std::string& error);

private:
    std::intptr_t fd_ = -1;  // the socket: a descriptor on Linux, a SOCKET on Windows
    std::vector<std::uint8_t> target_;  // the bridge's sockaddr_in
};

}  // namespace sender
