// The one-frame mailbox between the receivers and the output tick, and the current frame.
//
// Threads: the receivers store from any thread (TCP connection workers, the GUI thread for UDP);
// the tick takes on the GUI thread. InputBuffer and InputCount are touched only under FrameLock,
// held for a copy and a test; DmxFrame belongs to the tick's thread and takes no lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int InputCapacity = 1052;
constexpr int DmxFrameSize = 1053;
constexpr std::size_t FrameChannels = 1024;  // universe 1, then universe 2

// 8-bit wrapping sum of `count` bytes.
std::uint8_t FrameSum(const std::uint8_t* bytes, std::size_t count);

// A valid frame as a receiver stored it: the channels of every valid frame stored so far, each
// from the newest frame long enough to hold it (as DmxFrame would be if the tick took them all).
struct ArrivedFrame {
    std::array<std::uint8_t, FrameChannels> channels;
    std::uint64_t number;  // counts the valid frames in the order they were stored, from 1
    std::chrono::steady_clock::time_point at;
};

// Takes each valid frame as it is stored: the outputs that do not wait for the tick. Called on
// the storing receiver's thread, one call at a time, with no lock of the store held; calls may
// come out of order (a higher number first), so the taker keeps the highest number.
class FrameArrivals {
public:
    virtual void frameArrived(const ArrivedFrame& frame) = 0;

protected:
    ~FrameArrivals() = default;
};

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
    // returns false, so nothing is ever written beyond InputBuffer. A frame whose checksum holds
    // also goes to the arrivals' taker, after FrameLock has been left. Any thread.
    bool StoreFrame(const std::uint8_t* bytes, std::int32_t n);
    // FrameLock held, InputCount > 0: lowers InputCount to the number of channel bytes and tells
    // whether the last byte is their sum.
    bool FrameIsValid();
    // The tick's step: a pending frame whose checksum holds becomes DmxFrame (its channel bytes;
    // the others keep theirs); afterwards nothing is pending. True when a frame became current.
    // The tick's thread.
    bool TakeFrame();

    // From now on each valid frame stored goes to `arrivals` too; null: to nobody. Once this
    // has returned, no call to the taker before is under way. Any thread, but not a taker's call.
    void HandArrivalsTo(FrameArrivals* arrivals);

private:
    std::array<std::uint8_t, FrameChannels> arrived_{};  // every valid frame stored; FrameLock
    std::uint64_t arrivals_ = 0;                         // valid frames stored; FrameLock
    std::mutex arrivalsLock_;            // held for a hand-over to the taker, and to change it
    FrameArrivals* arrivalsTo_ = nullptr;  // arrivalsLock_
};
