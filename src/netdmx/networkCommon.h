// What the network outputs share, one of each for all of them: the show player's frames, judged
// once (no levels before the first frame, none while the input is held), and the lines about the
// input and the interfaces, each said once however many outputs see the same (sACN and Art-Net
// on one card both wait for it, both move with it). Owned by the outputs' owner, which keeps it
// until the outputs that use it have stopped.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "log/reporter.h"
#include "netdmx/inputHold.h"
#include "netdmx/ipv4.h"

namespace netdmx {

// Thread: any (the outputs' threads, the hand-over); everything under a lock of its own, held
// for a few comparisons only.
class NetworkCommon {
public:
    using Clock = std::chrono::steady_clock;

    // `hold`: how long without a frame stops the outputs until the next one; nothing: never.
    NetworkCommon(std::optional<Clock::duration> hold, Reporter& reporter);

    // A frame arrived at `at` (the newest counts; any output may tell it).
    void frameArrived(Clock::time_point at);

    enum class Input {
        FirstFrame,  // no frame yet: nothing goes out
        Sending,     // the levels go out
        Held,        // no frame for the hold time: nothing goes out until the next
    };
    struct State {
        Input input;
        Clock::time_point changesAt;  // when the input is held if no frame comes; time_point::max(): never
    };
    // The input at `now`. Says when a hold begins and ends, once each.
    State at(Clock::time_point now);

    // An interface named `wanted` (a name, an address, or empty for this PC's) is not there:
    // said once until it has been found.
    void waitingFor(const std::string& wanted);
    void found(const std::string& wanted);
    // The interface `name` has the address `address` now: said once for each address it moves to.
    void movedTo(const std::string& name, Ipv4 address);

private:
    std::mutex lock_;
    Reporter& reporter_;
    const std::optional<Clock::duration> holdTime_;
    InputHold hold_;
    std::optional<Clock::time_point> lastFrame_;
    std::map<std::string, bool> waiting_;  // by the name wanted: told that it is waited for
    std::map<std::string, Ipv4> movedTo_;  // by interface: the address last told
};

}  // namespace netdmx
