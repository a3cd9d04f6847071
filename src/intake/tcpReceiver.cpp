// The TCP frame receiver: length-prefixed frames, each acknowledged with its last byte.
#include <vector>

#include "app/mainUnit.h"
#include "intake/frameStore.h"
#include "intake/portText.h"
#include "intake/tcpMessage.h"

void TmainForm::StartTcpListen()
{
    const int port = PortFromText(EditPortTCP.text(), 20000);
    std::string error;
    // A listener that cannot bind or listen stays inactive, says why and is tried again.
    const bool started = fTCPServer.activate("0.0.0.0", port, error);
    NoteListenerStart(tcpRetry_, started, "TCP port " + std::to_string(port), error);
}

void TmainForm::fTCPServerAccept(net::TcpConnection& connection)
{
    const std::string peer = connection.peerAddress() + ":" + connection.peerPort();
    AddToLog("Connected from " + peer);
    const TcpReceive receive = [&connection](void* buffer, int count, int timeoutMs) {
        return connection.receive(buffer, count, timeoutMs);
    };
    for (;;) {
        std::vector<std::uint8_t> frame;  // exactly the message's length, released per message
        if (!ReadTcpMessage(receive, InputCapacity, frame))
            break;
        AddToLog("Recieved data");
        const std::string& address = connection.peerAddress();
        ShowPlayers.received(FrameProtocol::Tcp, address, FrameSum(frame.data(), frame.size() - 1) == frame.back(),
                             ShowPlayerTally::Clock::now());
        // A broken connection ends at the next receive.
        if (connection.send(&frame.back(), 1) == 1)
            ShowPlayers.acknowledged(FrameProtocol::Tcp, address, ShowPlayerTally::Clock::now());
        StoreFrame(*this, frame.data(), static_cast<std::int32_t>(frame.size()));
    }
    connection.close();
    AddToLog("Disconnected from " + peer);
}
