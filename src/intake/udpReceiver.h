// The UDP frame receiver: a frame and an 8-byte stamp per datagram; fresh ones are acknowledged
// with the stamp to the sender's reply port and stored. Freshness is each sender's own: its
// stamps are compared with its earlier ones on its time line (senderTimeLines.h), never with
// another sender's. A datagram from a show player that the gate does not admit is dropped
// unanswered. It writes nothing to the log, but that a sender's frames are taken on a new time
// line, or that no more senders can be kept.
//
// Threads: everything on the GUI thread. The listener's own thread hands each datagram over to
// it (`handOver`) and waits until fUDPServerUDPRead has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "intake/frameStore.h"
#include "intake/listenerRetry.h"
#include "intake/senderTimeLines.h"
#include "intake/showPlayerGate.h"
#include "intake/showPlayers.h"
#include "log/reporter.h"
#include "platform/net/udp.h"

class UdpReceiver {
public:
    static constexpr int DefaultPort = 20001;
    static constexpr int DefaultReplyPort = 20002;

    // It stores through `gate` and counts each show player's frames in `players`; `gate`,
    // `players` and `reporter` outlive it. `handOver` runs a datagram's handler on the GUI thread
    // and returns once it has run; `runPending` runs those waiting (see net::UdpServer).
    UdpReceiver(ShowPlayerGate& gate, ShowPlayerTally& players, Reporter& reporter, net::UdpServer::HandOver handOver,
                net::UdpServer::RunPending runPending);

    // Sets the stamp baseline (every sender starts afresh), the listening port from `portText`
    // and the reply port from `replyPortText` (each its default when it is no number), and
    // activates the listener. A listener that cannot bind stays inactive, says why and is tried
    // again.
    void StartUdpListen(const std::string& portText, const std::string& replyPortText);
    void fUDPServerUDPRead(const std::uint8_t* bytes, std::size_t size, const std::string& peerAddress);
    // Starts again, with the texts of the last start, while a start is being retried.
    void RetryListen();
    // The listening port of the last start (DefaultPort before the first).
    int Port() const;

    // Each sender's last stamp accepted (LastStamp) and time line; set afresh by each start.
    SenderTimeLines TimeLines{0, SenderTimeLines::Clock::now()};
    std::int32_t UdpReplyPort = DefaultReplyPort;
    ListenerRetry Retry;
    net::UdpClient fUDPClient;  // the acknowledgements' one socket
    // After the client, so that it goes first: no datagram is handled once the client has gone.
    net::UdpServer fUDPServer;

private:
    ShowPlayerGate& gate_;
    ShowPlayerTally& players_;
    Reporter& reporter_;
    std::string portText_;  // of the last start
    std::string replyPortText_;
};
