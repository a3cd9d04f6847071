// The TCP frame receiver: length-prefixed frames on one connection after another, each
// acknowledged with its last byte and stored. It says its connection events for the log.
//
// Threads: StartTcpListen, RetryListen and the listener's activation and deactivation on the
// GUI thread; fTCPServerAccept on each connection's worker thread.
#pragma once

#include <string>

#include "intake/frameStore.h"
#include "intake/listenerRetry.h"
#include "intake/showPlayers.h"
#include "log/reporter.h"
#include "platform/net/tcpServer.h"

class TcpReceiver {
public:
    static constexpr int DefaultPort = 20000;

    // It stores into `store` and counts each show player's frames in `players`; `store`,
    // `players` and `reporter` outlive it.
    TcpReceiver(FrameStore& store, ShowPlayerTally& players, Reporter& reporter);

    // Listens on every local address at the port that `portText` gives (DefaultPort when it is
    // no number). A listener that cannot bind stays inactive, says why and is tried again.
    void StartTcpListen(const std::string& portText);
    // Serves one connection from acceptance to close, on its worker thread.
    void fTCPServerAccept(net::TcpConnection& connection);
    // Starts again, at the port of the last start, while a start is being retried.
    void RetryListen();
    // The port of the last start (DefaultPort before the first). GUI thread.
    int Port() const;

    ListenerRetry Retry;  // GUI thread
    // Its workers use the store and the reporter, which outlive it.
    net::TcpServer fTCPServer{[this](net::TcpConnection& c) { fTCPServerAccept(c); }};

private:
    FrameStore& store_;
    ShowPlayerTally& players_;
    Reporter& reporter_;
    std::string portText_;  // of the last start; GUI thread
};
