// Small stand-ins for the bridge on loopback, so that the frame sender meets real sockets. They
// are built on the program's own socket layer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/tcpServer.h"
#include "platform/net/udp.h"

namespace peers {

// A UDP port that was free a moment ago (bound to port 0, then released).
int freeUdpPort();
// A TCP port with nothing listening on it.
int closedTcpPort();

// Accepts TCP connections and reads length-prefixed messages until the sender closes.
class TcpPeer {
public:
    enum class Reply { Echo, WrongByte, Silent, CloseAfterTwo };
    explicit TcpPeer(Reply reply);
    int port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> frames();  // once the sender has closed

private:
    void serve(net::TcpConnection& connection);  // on the connection's worker thread

    Reply reply_;
    int port_ = 0;
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> frames_;  // guarded by lock_
    net::TcpServer server_{[this](net::TcpConnection& c) { serve(c); }};  // last: goes first
};

// Receives datagrams and acknowledges them to port ackPort of their source address.
class UdpPeer {
public:
    enum class Reply { Echo, DropEveryOther, WrongStamp, ShortAck };
    UdpPeer(Reply reply, int ackPort);
    int port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> datagrams();

private:
    // On the listener thread: the peer handles each datagram where it arrives.
    void serve(const std::uint8_t* bytes, std::size_t size, const std::string& from);

    Reply reply_;
    int ackPort_;
    int port_ = 0;
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> datagrams_;  // guarded by lock_
    net::UdpClient acknowledgements_;                   // listener thread only
    net::UdpServer server_{
        [this](const std::uint8_t* bytes, std::size_t size, const std::string& from) { serve(bytes, size, from); },
        [](std::function<void()> handle) { handle(); }, [] {}};  // last: goes first
};

}  // namespace peers
