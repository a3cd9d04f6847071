// Test peers on the loopback interface: a TCP client, a UDP socket, and free-port lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace loopback {

enum class Protocol { Tcp, Udp };

// A port that was free a moment ago (bind port 0 and read what the system chose).
int freePort(Protocol protocol);
inline int freeTcpPort() { return freePort(Protocol::Tcp); }
inline int freeUdpPort() { return freePort(Protocol::Udp); }

// Whether another program could bind 0.0.0.0:port (and listen, for TCP) with the system's
// address reuse option, as a program that tries to take over a port in use does.
bool bindsWithAddressReuse(Protocol protocol, int port);

// The TCP connections on this machine whose local port is `port` (a server's side of them),
// whether accepted yet or still in the backlog: established ones, and half-closed ones, whose peer
// has closed but this side has not (CLOSE_WAIT); and the accept queue of the socket listening on
// it, the connections waiting to be accepted (-1 when none listens, and on Windows, whose table
// does not show it). Negative counts when the table cannot be read.
struct PortConnections {
    int established = 0;
    int halfClosed = 0;
    int acceptQueue = -1;
};
PortConnections connectionsOnPort(int port);

class TcpPeer {
public:
    // connectTimeoutMs >= 0: gives up connecting after that long (a receiver whose backlog is
    // full drops the handshake, and the system's retries would block for minutes). `from`: the
    // local address it connects from, host byte order (0x7F000002 is 127.0.0.2); 0: the system's
    // choice.
    explicit TcpPeer(int port, int connectTimeoutMs = -1, std::uint32_t from = 0);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool connected() const { return connected_; }
    int localPort() const;

    bool send(const void* bytes, std::size_t count);
    bool send(const std::vector<std::uint8_t>& bytes) { return send(bytes.data(), bytes.size()); }

    // The next byte from the receiver, or nothing when none came within the time or the
    // connection ended.
    std::optional<std::uint8_t> receiveByte(int timeoutMs = 5000);
    // What the receiver sent, in one read of at most `count` bytes: how many came, 0 once the
    // connection has ended (closed or reset), -1 when none came within the time.
    int receive(void* bytes, std::size_t count, int timeoutMs = 5000);
    // True once the receiver has closed the connection (end of stream or reset), within the time.
    bool closedByPeer(int timeoutMs = 5000);
    void close();
    // Gives the connection up with a reset instead of an orderly close.
    void reset();

private:
    std::intptr_t socket_;  // the system's socket; negative when there is none
    bool connected_ = false;
};

struct Datagram {
    std::vector<std::uint8_t> bytes;
    int sourcePort = 0;
};

// A multicast group, host byte order: 239.255.0.1 is 0xEFFF0001.
struct MulticastGroup {
    std::uint32_t address;
};

class UdpPeer {
public:
    // Bound to host:port, host byte order (port 0: the system chooses).
    explicit UdpPeer(int port = 0, std::uint32_t host = 0x7F000001);
    // Bound to every address at `port` and a member of `group` on the loopback interface: it hears
    // what is sent to the group from 127.0.0.1.
    UdpPeer(int port, MulticastGroup group);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int localPort() const;
    bool sendTo(int port, const std::vector<std::uint8_t>& bytes);
    std::optional<Datagram> receive(int timeoutMs = 5000);

private:
    std::intptr_t socket_;
};

}  // namespace loopback
