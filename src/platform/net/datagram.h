// A UDP socket for the network DMX outputs: unicast, multicast and broadcast datagrams that
// never wait to go out, and datagrams that arrive, read without waiting, also those of the
// multicast groups it joins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net {

// IPv4 addresses here are in host byte order: 198.18.0.1 is 0xC6120001.
using Ipv4 = std::uint32_t;

class DatagramSocket {
public:
    struct Settings {
        Ipv4 localAddress = 0;      // 0: every local address
        int localPort = 0;          // 0: the system chooses
        bool shareAddress = false;  // others may bind the same address and port (address reuse)
        bool broadcast = false;     // may send to broadcast addresses
        Ipv4 multicastInterface = 0;  // the interface's address that multicast leaves from; 0: the system's choice
        // How many routers multicast may cross (IP_MULTICAST_TTL), 1..255; 0: the system's
        // default (1, the local network only).
        int multicastTtl = 0;
        // Bytes of datagrams that the system may hold for the socket until they are read; 0: its
        // default. Where the system allows less, the socket opens with what it allows.
        int receiveBuffer = 0;
    };
    struct Received {
        std::size_t size = 0;
        Ipv4 source = 0;
        int sourcePort = 0;
        Ipv4 destination = 0;  // where it was sent to (a broadcast address, or ours)
    };

    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Opens a non-blocking socket with `settings`; false with the reason in `error` (for a port
    // in use: "Address and port are already in use."). Closes the one open before.
    bool open(const Settings& settings, std::string& error);
    void close();
    bool isOpen() const;
    int localPort() const;  // 0 while closed
    // The bytes of datagrams that the system holds for the socket, comparable with
    // Settings::receiveBuffer; 0 while closed.
    int receiveBuffer() const;
    // The multicast TTL the socket sends with, as the system reports it; 0 while closed.
    int multicastTtl() const;

    // Makes the open socket a member of the multicast `group` on the interface with the address
    // `interfaceAddress`: what is sent to the group there arrives at its port. From the first
    // join on, the socket receives only the groups it joined, each only from the interface it
    // joined it on, not those that other sockets of this machine joined (Linux; Windows keeps
    // memberships apart by itself). False with the system's reason in `error`.
    bool joinGroup(Ipv4 group, Ipv4 interfaceAddress, std::string& error);

    // Hands one datagram to the system without waiting: false, with the reason in `error`, when
    // the system refuses it (no route, the local address gone, no room in its buffers).
    bool sendTo(Ipv4 address, int port, const std::uint8_t* bytes, std::size_t size, std::string& error);

    // The next datagram that has arrived, into `buffer` (a longer one is cut to its size);
    // nothing when none is waiting. Never waits.
    std::optional<Received> receive(std::uint8_t* buffer, std::size_t capacity);

    struct Impl;

private:
    friend class DatagramWait;  // waits on the system's handle

    std::unique_ptr<Impl> impl_;
};

}  // namespace net
