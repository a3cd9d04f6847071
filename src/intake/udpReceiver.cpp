#include "intake/udpReceiver.h"

#include <utility>

#include "intake/portText.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

UdpReceiver::UdpReceiver(FrameStore& store, ShowPlayerTally& players, Reporter& reporter,
                         net::UdpServer::HandOver handOver, net::UdpServer::RunPending runPending)
    : fUDPServer([this](const std::uint8_t* bytes, std::size_t size,
                        const std::string& peer) { fUDPServerUDPRead(bytes, size, peer); },
                 std::move(handOver), std::move(runPending)),
      store_(store), players_(players), reporter_(reporter)
{
}

void UdpReceiver::StartUdpListen(const std::string& portText, const std::string& replyPortText)
{
    portText_ = portText;
    replyPortText_ = replyPortText;
    LastStamp = StampBaseline(sys::localNow());
    const int port = PortFromText(portText, DefaultPort);
    UdpReplyPort = PortFromText(replyPortText, DefaultReplyPort);
    std::string error;
    const bool started = fUDPServer.activate(port, error);
    Retry.NoteStart(started, "UDP port " + std::to_string(port), error, reporter_);
}

void UdpReceiver::RetryListen()
{
    if (Retry.retrying())
        StartUdpListen(portText_, replyPortText_);
}

int UdpReceiver::Port() const
{
    return PortFromText(portText_, DefaultPort);
}

void UdpReceiver::fUDPServerUDPRead(const std::uint8_t* bytes, std::size_t size, const std::string& peerAddress)
{
    // Without a whole stamp, or with a frame that does not fit the store: dropped unanswered.
    if (size < StampBytes || size > StampBytes + InputCapacity)
        return;
    const std::uint8_t* stamp = bytes + size - StampBytes;
    const std::int64_t value = StampFromBytes(stamp);
    if (!StampIsFresh(value, LastStamp))
        return;
    LastStamp = value;  // moves even if the acknowledgement fails, so a repeat is stale
    const std::size_t frameSize = size - StampBytes;
    players_.received(FrameProtocol::Udp, peerAddress,
                         frameSize > 0 && FrameSum(bytes, frameSize - 1) == bytes[frameSize - 1],
                         ShowPlayerTally::Clock::now());
    std::string error;
    if (!fUDPClient.send(peerAddress, UdpReplyPort, stamp, StampBytes, error))
        return;  // an unacknowledged frame is not stored
    players_.acknowledged(FrameProtocol::Udp, peerAddress, ShowPlayerTally::Clock::now());
    store_.StoreFrame(bytes, static_cast<std::int32_t>(size - StampBytes));
}
