// The frame store and the receivers that a fuzz target drives: one of each per process, without
// a window, the receivers' lines said to nobody. The target takes the tick (and hands datagrams
// to the UDP handler) itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "intake/frameStore.h"
#include "intake/showPlayerGate.h"
#include "intake/tcpReceiver.h"
#include "intake/udpReceiver.h"
#include "invariant.h"

struct FuzzedIntake {
    FrameStore& store;
    ShowPlayerGate& gate;
    TcpReceiver& tcp;
    UdpReceiver& udp;
};
FuzzedIntake fuzzIntake();

// What the frame store held at one moment.
struct StoreSnapshot {
    std::int32_t count;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> current;
};

inline StoreSnapshot snapshotStore(FrameStore& store)
{
    std::lock_guard lock(store.FrameLock);
    return {store.InputCount, std::vector<std::uint8_t>(store.InputBuffer, store.InputBuffer + InputCapacity),
            std::vector<std::uint8_t>(store.DmxFrame, store.DmxFrame + DmxFrameSize)};
}

// Runs one tick and checks it against the rules of the store: InputCount stays within 0 to the
// capacity, only a pending frame whose checksum holds changes the current frame, and then only
// in its channel bytes; afterwards nothing is pending. Aborts (a finding) when a rule breaks.
void tickAndCheck(FrameStore& store);
