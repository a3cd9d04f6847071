/*
 * Serves each TCP connection in a loop: read a message, ask the gate again, count, acknowledge,
 * store. The loop ends when reading fails or the peer is no longer admitted. StartTcpListen keeps
 * the port text, from which RetryListen starts again and Port answers.
 */
#include "intake/tcpReceiver.h"

#include <vector>

#include "intake/portText.h"
#include "intake/tcpMessage.h"

TcpReceiver::TcpReceiver(ShowPlayerGate& gate, ShowPlayerTally& players, Reporter& reporter)
    : gate_(gate), players_(players), reporter_(reporter)
{
}

void TcpReceiver::StartTcpListen(const std::string& portText)
{
    portText_ = portText;
    const int port = PortFromText(portText, DefaultPort);
    std::string error;
    const bool started = fTCPServer.activate("0.0.0.0", port, error);
    // Success is noted as well as failure, as RetryListen acts only while Retry says that a start
    // is being retried.
    Retry.NoteStart(started, "TCP port " + std::to_string(port), error, reporter_);
}

void TcpReceiver::RetryListen()
{
    if (Retry.retrying())
        StartTcpListen(portText_);
}

int TcpReceiver::Port() const
{
    return PortFromText(portText_, DefaultPort);
}

bool TcpReceiver::Admits(const std::string& peerAddress)
{
    if (gate_.Admits(peerAddress))
        return true;
    // A text that is no IPv4 address is refused without a line, since the notices are kept by
    // address.
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(peerAddress);
    if (address && refusals_.due(*address, RefusalNotice::Clock::now()))
        reporter_.say("Refused connection from " + peerAddress + ": not an allowed show player", ReportTo::Log);
    return false;
}

void TcpReceiver::fTCPServerAccept(net::TcpConnection& connection)
{
    // Built once, so that the closing line can still name the peer after the connection is closed.
    const std::string peer = connection.peerAddress() + ":" + connection.peerPort();
    reporter_.say("Connected from " + peer, ReportTo::Log);
    const TcpReceive receive = [&connection](void* buffer, int count, int timeoutMs) {
        return connection.receive(buffer, count, timeoutMs);
    };
    for (;;) {
        std::vector<std::uint8_t> frame;  // exactly the message's length, released per message
        // A message read has at least one byte, which frame.back() and frame.size() - 1 below
        // depend on.
        if (!ReadTcpMessage(receive, InputCapacity, frame))
            break;
        const std::string& address = connection.peerAddress();
        if (!gate_.Admits(address))
            break;  // no longer allowed since it connected: refused like a new connection
        reporter_.say("Recieved data", ReportTo::Log);
        // A bad checksum is only counted here: the message is still acknowledged and handed to the
        // gate.
        players_.received(FrameProtocol::Tcp, address, FrameSum(frame.data(), frame.size() - 1) == frame.back(),
                          ShowPlayerTally::Clock::now());
        // A broken connection ends at the next receive.
        if (connection.send(&frame.back(), 1) == 1)
            players_.acknowledged(FrameProtocol::Tcp, address, ShowPlayerTally::Clock::now());
        // Reached even when the acknowledgement could not be sent, unlike in the UDP receiver.
        gate_.Store(address, frame.data(), static_cast<std::int32_t>(frame.size()));
    }
    connection.close();
    reporter_.say("Disconnected from " + peer, ReportTo::Log);
}
