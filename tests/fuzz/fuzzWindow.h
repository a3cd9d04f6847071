// The window that a fuzz target drives: one per process, on Qt's offscreen platform, with no USB
// device, preview regions of the process's own and both outputs switched off, so that a tick
// does nothing but take the pending frame. Its timers are stopped: the target takes the tick
// (and hands datagrams to the UDP handler) itself, on the thread that created the window.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/mainUnit.h"
#include "invariantBroken.h"

TmainForm& fuzzWindow();

// What the frame store held at one moment.
struct StoreSnapshot {
    std::int32_t count;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> current;
};

inline StoreSnapshot snapshotStore(TmainForm& form)
{
    std::lock_guard lock(form.FrameLock);
    return {InputCount, std::vector<std::uint8_t>(InputBuffer, InputBuffer + InputCapacity),
            std::vector<std::uint8_t>(DmxFrame, DmxFrame + DmxFrameSize)};
}

// Runs one tick and checks it against the rules of the store: InputCount stays within 0 to the
// capacity, only a pending frame whose checksum holds changes the current frame, and then only
// in its channel bytes; afterwards nothing is pending. Aborts (a finding) when a rule breaks.
void tickAndCheck(TmainForm& form);
