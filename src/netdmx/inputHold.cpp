#include "netdmx/inputHold.h"

namespace netdmx {

InputHold::State InputHold::at(std::optional<Clock::time_point> lastFrame, Clock::time_point now)
{
    if (!lastFrame)
        return {false, Change::None};
    const bool held = hold_ && now - *lastFrame >= *hold_;
    const Change change = held == held_ ? Change::None : held ? Change::Held : Change::Resumed;
    held_ = held;
    return {!held, change};
}

InputHold::Clock::time_point InputHold::beginsAt(std::optional<Clock::time_point> lastFrame) const
{
    if (!hold_ || !lastFrame || held_)
        return Clock::time_point::max();
    return *lastFrame + *hold_;
}

}  // namespace netdmx
