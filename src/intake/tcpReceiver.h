// The TCP frame receiver: length-prefixed frames on one connection after another, each
// acknowledged with its last byte and stored. It says its connection events for the log. A
// connection from a show player that the gate does not admit is closed as it is accepted, before
// a byte is read, and said in the log once per address and minute.
//
// Threads: StartTcpListen, RetryListen and the listener's activation and deactivation on the
// GUI thread; Admits on the listener's accepting thread; fTCPServerAccept on each connection's
// worker thread.
#pragma once

#include <string>

#include "intake/frameStore.h"
#include "intake/listenerRetry.h"
#include "intake/refusalNotice.h"
#include "intake/showPlayerGate.h"
#include "intake/showPlayers.h"
#include "log/reporter.h"
#include "platform/net/tcpServer.h"

class TcpReceiver {
public:
    static constexpr int DefaultPort = 20000;

    // It stores through `gate` and counts each show player's frames in `players`; `gate`,
    // `players` and `reporter` outlive it.
    TcpReceiver(ShowPlayerGate& gate, ShowPlayerTally& players, Reporter& reporter);

    // Listens on every local address at the port that `portText` gives (DefaultPort when it is
    // no number). A listener that cannot bind stays inactive, says why and is tried again.
    void StartTcpListen(const std::string& portText);
    // Whether a connection from `peerAddress` is served; a refusal is said in the log once per
    // address and minute. On the accepting thread, before a byte is read.
    bool Admits(const std::string& peerAddress);
    // Serves one connection from acceptance to close, on its worker thread.
    void fTCPServerAccept(net::TcpConnection& connection);
    // Starts again, at the port of the last start, while a start is being retried.
    void RetryListen();
    // The port of the last start (DefaultPort before the first). GUI thread.
    int Port() const;

    ListenerRetry Retry;  // GUI thread

private:
    ShowPlayerGate& gate_;
    ShowPlayerTally& players_;
    Reporter& reporter_;
    std::string portText_;    // of the last start; GUI thread
    RefusalNotice refusals_;  // the accepting thread's

public:
    // Last, so that it goes first: its threads use what is above, and end with it.
    net::TcpServer fTCPServer{[this](net::TcpConnection& c) { fTCPServerAccept(c); },
                              [this](const std::string& peer) { return Admits(peer); }};
};
