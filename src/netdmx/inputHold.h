// Whether the network outputs send the show player's levels: not before its first frame, so that
// starting the bridge never takes over a rig that a console drives, and, when the user asks for
// it, not while its frames have stopped for the hold time. Pure: the caller hands in the times.
#pragma once

#include <chrono>
#include <optional>

namespace netdmx {

// Owned by the network output's thread.
class InputHold {
public:
    using Clock = std::chrono::steady_clock;
    enum class Change { None, Held, Resumed };
    struct State {
        bool sends;     // the levels go out in this pass
        Change change;  // a hold began or ended since the last pass
    };

    // `hold`: how long without a frame stops the outputs; nothing: they hold the last levels for ever.
    explicit InputHold(std::optional<Clock::duration> hold) : hold_(hold) {}

    // At the pass at `now`, the last frame having come at `lastFrame` (nothing: none yet).
    State at(std::optional<Clock::time_point> lastFrame, Clock::time_point now);
    // When the hold begins if no frame comes after `lastFrame`; time_point::max() when it never
    // does (no hold asked for, no frame yet, or held already).
    Clock::time_point beginsAt(std::optional<Clock::time_point> lastFrame) const;

private:
    const std::optional<Clock::duration> hold_;
    bool held_ = false;
};

}  // namespace netdmx
