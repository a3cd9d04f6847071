// Small stand-ins for the bridge on loopback, so that the frame sender meets real sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace peers {

// A UDP port that was free a moment ago (bound to port 0, then released).
int freeUdpPort();
// A TCP port with nothing listening on it.
int closedTcpPort();

// Accepts one TCP connection and reads length-prefixed messages until the sender closes.
class TcpPeer {
public:
    enum class Reply { Echo, WrongByte, Silent, CloseAfterTwo };
    explicit TcpPeer(Reply reply);
    ~TcpPeer();
    int port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> frames();  // once the sender has closed

private:
    void serve();

    Reply reply_;
    int listenFd_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> frames_;  // guarded by lock_
    std::thread thread_;
};

// Receives datagrams and acknowledges them to port ackPort of their source address.
class UdpPeer {
public:
    enum class Reply { Echo, DropEveryOther, WrongStamp, ShortAck };
    UdpPeer(Reply reply, int ackPort);
    ~UdpPeer();
    int port() const { return port_; }
    std::vector<std::vector<std::uint8_t>> datagrams();

private:
    void serve();

    Reply reply_;
    int ackPort_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> datagrams_;  // guarded by lock_
    std::thread thread_;
};

}  // namespace peers
