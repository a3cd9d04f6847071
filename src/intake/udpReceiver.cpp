/*
 * Takes each datagram through a chain of checks: its size, its sender, then the freshness of its
 * stamp. What passes is counted, acknowledged and handed to the gate, in that order, and a
 * datagram that fails a step goes no further. StartUdpListen sets the time lines and the reply
 * port that the chain works with, and RetryListen repeats it with the texts kept.
 */
#include "intake/udpReceiver.h"

#include <utility>

#include "intake/portText.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

// Members are built in the order of their declaration, fUDPServer before the three references, so
// its handler must not run until construction is over. The listener is activated only in
// StartUdpListen.
UdpReceiver::UdpReceiver(ShowPlayerGate& gate, ShowPlayerTally& players, Reporter& reporter,
                         net::UdpServer::HandOver handOver, net::UdpServer::RunPending runPending)
    : fUDPServer([this](const std::uint8_t* bytes, std::size_t size,
                        const std::string& peer) { fUDPServerUDPRead(bytes, size, peer); },
                 std::move(handOver), std::move(runPending)),
      gate_(gate), players_(players), reporter_(reporter)
{
}

void UdpReceiver::StartUdpListen(const std::string& portText, const std::string& replyPortText)
{
    portText_ = portText;
    replyPortText_ = replyPortText;
    // Set before the listener is activated, so that its first datagram is judged against the new
    // baseline. A retry comes through here too and moves the baseline to its own time.
    TimeLines = SenderTimeLines(StampBaseline(sys::localNow()), SenderTimeLines::Clock::now());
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
    // A sender refused: unanswered, and its stamps take no place among the senders'.
    const std::optional<netdmx::Ipv4> sender = netdmx::ParseIpv4(peerAddress);
    // The time lines are kept by parsed address, so a text that does not parse is dropped even
    // where the gate would admit it.
    if (!sender || !gate_.Admits(peerAddress))
        return;
    // The stamp is at the end: in a datagram of 520 bytes the frame is bytes 0 to 511 and the
    // stamp starts at 512.
    const std::uint8_t* stamp = bytes + size - StampBytes;
    const auto now = SenderTimeLines::Clock::now();
    // Moves the sender's last stamp even if the acknowledgement fails, so a repeat is stale.
    const StampVerdict verdict = TimeLines.judge(*sender, StampFromBytes(stamp), now);
    if (verdict.tableFull)
        reporter_.say("UDP: show player " + peerAddress + " is not served: the stamps of "
                          + std::to_string(SenderTimeLines::MaxSenders)
                          + " show players are kept, and none has been silent long enough to make room",
                      ReportTo::Both);
    if (!verdict.fresh)
        return;
    if (verdict.timeLine)
        reporter_.say(TimeLineText(*sender, *verdict.timeLine), ReportTo::Both);
    const std::size_t frameSize = size - StampBytes;
    // A datagram may be a stamp alone. Its frame size of 0 must not reach the subtraction, and it
    // counts as a bad checksum.
    players_.received(FrameProtocol::Udp, peerAddress,
                         frameSize > 0 && FrameSum(bytes, frameSize - 1) == bytes[frameSize - 1], now);
    std::string error;
    if (!fUDPClient.send(peerAddress, UdpReplyPort, stamp, StampBytes, error))
        return;  // an unacknowledged frame is not stored
    players_.acknowledged(FrameProtocol::Udp, peerAddress, ShowPlayerTally::Clock::now());
    gate_.Store(peerAddress, bytes, static_cast<std::int32_t>(frameSize), now);
}
