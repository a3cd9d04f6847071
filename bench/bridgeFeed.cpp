#include "bridgeFeed.h"

#include <vector>

#include "bridgeProcess.h"
#include "frameMessage.h"
#include "stamp.h"

bool BridgeFeed::open(std::string& error)
{
    if (protocol_ == sender::Protocol::Tcp)
        return tcp_.connect("127.0.0.1", runner::TcpPort, 5000, error) == sender::LinkStatus::Ok;
    return udp_.open("127.0.0.1", runner::UdpPort, runner::AckPort, error) == sender::LinkStatus::Ok;
}

bool BridgeFeed::send(std::span<const std::uint8_t> channels, std::string& error)
{
    const auto frame = sender::finishFrame(channels, false);
    if (protocol_ == sender::Protocol::Tcp) {
        std::uint8_t ack = 0;
        if (tcp_.send(sender::tcpMessage(frame), error) != sender::LinkStatus::Ok ||
            tcp_.receiveByte(ack, 5000, error) != sender::LinkStatus::Ok)
            return false;
        if (ack != sender::expectedTcpAck(frame)) {
            error = "wrong acknowledgement";
            return false;
        }
        return true;
    }
    lastStamp_ = sender::nextStamp(sender::localStampNow(), lastStamp_);
    if (udp_.send(sender::udpDatagram(frame, lastStamp_), error) != sender::LinkStatus::Ok)
        return false;
    std::vector<std::uint8_t> ack;
    while (udp_.receive(ack, 0, error) == sender::LinkStatus::Ok) {
    }
    return true;
}
