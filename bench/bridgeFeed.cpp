#include "bridgeFeed.h"

#include <chrono>
#include <vector>

#include "bridgeProcess.h"
#include "frameMessage.h"
#include "stamp.h"

bool BridgeFeed::open(std::string& error)
{
    if (!place_)
        return openHere(error);
    bool opened = false;
    return place_([&] { opened = openHere(error); }, error) && opened;
}

bool BridgeFeed::openHere(std::string& error)
{
    if (protocol_ == sender::Protocol::Tcp)
        return tcp_.connect(host_, runner::TcpPort, 5000, error) == sender::LinkStatus::Ok;
    return udp_.open(host_, runner::UdpPort, runner::AckPort, error) == sender::LinkStatus::Ok;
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

SteadyFeed::SteadyFeed(Levels levels, SocketPlace place)
    : thread_([this, levels, place = std::move(place)] {
          using Clock = std::chrono::steady_clock;
          BridgeFeed feed(sender::Protocol::Tcp, place);
          if (!feed.open(error_))
              return;
          std::vector<std::uint8_t> channels(1024, 0);
          std::uint8_t level = 0;
          for (auto next = Clock::now(); !stop_; next += std::chrono::milliseconds(20)) {
              std::this_thread::sleep_until(next);
              if (levels == Levels::Changing)
                  channels.assign(1024, ++level);
              if (!feed.send(channels, error_))
                  return;
          }
      })
{
}

SteadyFeed::~SteadyFeed()
{
    std::string ignored;
    stop(ignored);
}

bool SteadyFeed::stop(std::string& error)
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (error_.empty())
        return true;
    error = "feeding frames: " + error_;
    return false;
}
