// The one-frame mailbox between the receivers and the output tick.
#pragma once

#include <cstddef>
#include <cstdint>

class TmainForm;

// 8-bit wrapping sum of `count` bytes.
std::uint8_t FrameSum(const std::uint8_t* bytes, std::size_t count);

// Stores n bytes as the pending frame under the form's FrameLock, replacing any pending one.
// n = 0 clears what is pending. A length above the capacity of InputBuffer (or below 0)
// stores nothing and returns false, so nothing is ever written beyond InputBuffer.
// Callable from any thread.
bool StoreFrame(TmainForm& form, const std::uint8_t* bytes, std::int32_t n);
