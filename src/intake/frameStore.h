// The one-frame mailbox between the receivers and the output tick, and the current frame.
//
// Threads: the receivers store from any thread (TCP connection workers, the GUI thread for UDP);
// the tick takes on the GUI thread. InputBuffer and InputCount are touched only under FrameLock,
// held for a copy and a test; DmxFrame belongs to the tick's thread and takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int InputCapacity = 1052;
constexpr int DmxFrameSize = 1053;

// 8-bit wrapping sum of `count` bytes.
std::uint8_t FrameSum(const std::uint8_t* bytes, std::size_t count);

class FrameStore {
public:
    // Guards InputBuffer and InputCount, and nothing else: held only for a test or a copy.
    std::mutex FrameLock;
    std::uint8_t InputBuffer[InputCapacity]{};  // the pending frame, checksum included; FrameLock
    std::int32_t InputCount = 0;                // its length; 0 or below: nothing pending; FrameLock
    // The current frame's channel bytes (and the extra bytes of longer frames, read by nobody).
    // The tick's thread (the GUI thread) only.
    std::uint8_t DmxFrame[DmxFrameSize]{};

    // Stores n bytes as the pending frame, replacing any pending one; n = 0 clears what is
    // pending. A length above the capacity of InputBuffer (or below 0) stores nothing and
    // returns false, so nothing is ever written beyond InputBuffer. Any thread.
    bool StoreFrame(const std::uint8_t* bytes, std::int32_t n);
    // FrameLock held, InputCount > 0: lowers InputCount to the number of channel bytes and tells
    // whether the last byte is their sum.
    bool FrameIsValid();
    // The tick's step: a pending frame whose checksum holds becomes DmxFrame (its channel bytes;
    // the others keep theirs); afterwards nothing is pending. True when a frame became current.
    // The tick's thread.
    bool TakeFrame();
};
