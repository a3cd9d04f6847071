// The UDP frame receiver: a frame and an 8-byte stamp per datagram; fresh ones are acknowledged
// with the stamp and stored.
#include "app/mainUnit.h"
#include "intake/frameStore.h"
#include "intake/portText.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

void TmainForm::StartUdpListen()
{
    LastStamp = StampBaseline(sys::localNow());
    const int port = PortFromText(EditClientUDP.text(), 20001);
    UdpReplyPort = PortFromText(EditServerPort.text(), 20002);
    std::string error;
    const bool started = fUDPServer.activate(port, error);
    NoteListenerStart(udpRetry_, started, "UDP port " + std::to_string(port), error);
}

void TmainForm::fUDPServerUDPRead(const std::uint8_t* bytes, std::size_t size, const std::string& peerAddress)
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
    ShowPlayers.received(FrameProtocol::Udp, peerAddress,
                         frameSize > 0 && FrameSum(bytes, frameSize - 1) == bytes[frameSize - 1],
                         ShowPlayerTally::Clock::now());
    std::string error;
    if (!fUDPClient.send(peerAddress, UdpReplyPort, stamp, StampBytes, error))
        return;  // an unacknowledged frame is not stored
    ShowPlayers.acknowledged(FrameProtocol::Udp, peerAddress, ShowPlayerTally::Clock::now());
    StoreFrame(*this, bytes, static_cast<std::int32_t>(size - StampBytes));
}
