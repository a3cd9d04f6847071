// What both hostile-peer soaks share (hostileSoak, hostileSoakWine) beside their peers
// (tests/support/hostilePeers.h): a process's resident memory, and how the bridge's TCP port
// stands once the peers have gone.
#pragma once

namespace soak {

// The bridge's side of its TCP port, read from the system's table: connections established
// (served, or waiting to be accepted), half-closed ones (the peer has closed, the bridge has not),
// and the listening socket's accept queue. Negative counts when the table cannot be read.
struct PortState {
    int established = -1;
    int halfClosed = -1;
    int acceptQueue = -1;
};

// The port's state once it has settled: read until nothing is half-closed or waiting to be
// accepted, at most `settleMs`.
PortState settledPortState(int port, int settleMs);
void printPortState(int port, const PortState& state);

// The resident memory of a Linux process (under Wine, the Windows program with Wine's own part);
// -1 when it cannot be read.
long residentKiB(int pid);

}  // namespace soak
