// When a widget's message of one universe's levels is due, for the Pro widgets and the
// two-output ones alike: at open; when the levels differ from the last ones that went out whole;
// at least once a second though nothing changes; and after a write that failed or went out in
// part, at the latest RetryAfterFailure later. Pure: the clock is handed in.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

namespace widget {

class LevelsDue {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration KeepAlive = std::chrono::seconds(1);
    static constexpr Clock::duration RetryAfterFailure = std::chrono::milliseconds(100);

    // Whether the message is due now with `levels`.
    bool due(std::span<const std::uint8_t, 512> levels, Clock::time_point now) const;
    // When it is due at the latest while the levels stay as they are.
    Clock::time_point next() const;
    // The message went out whole at `now` with `levels`.
    void sent(std::span<const std::uint8_t, 512> levels, Clock::time_point now);
    // Its write failed, or the driver took only part of it, at `now`: the levels count as not sent.
    void failed(Clock::time_point now);
    // Due at once, whatever went before (an open).
    void force();

private:
    std::array<std::uint8_t, 512> sent_{};
    bool forced_ = true;
    Clock::time_point lastSent_{};
    bool failing_ = false;
    Clock::time_point failedAt_{};
};

}  // namespace widget
