#include "netdmx/networkCommon.h"

#include <algorithm>
#include <utility>

namespace netdmx {

NetworkCommon::NetworkCommon(std::optional<Clock::duration> hold, Reporter& reporter)
    : reporter_(reporter), holdTime_(hold), hold_(hold)
{
}

void NetworkCommon::frameArrived(Clock::time_point at)
{
    std::lock_guard held(lock_);
    lastFrame_ = lastFrame_ ? std::max(*lastFrame_, at) : at;
}

NetworkCommon::State NetworkCommon::at(Clock::time_point now)
{
    std::lock_guard held(lock_);
    const InputHold::State state = hold_.at(lastFrame_, now);
    if (state.change == InputHold::Change::Held)
        reporter_.say("Network DMX: no frame from the show player for "
                          + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*holdTime_).count())
                          + " s; the network outputs stop until frames arrive again",
                      ReportTo::Both);
    else if (state.change == InputHold::Change::Resumed)
        reporter_.say("Network DMX: frames arrive again; the network outputs send once more", ReportTo::Both);
    const Input input = state.sends ? Input::Sending : lastFrame_ ? Input::Held : Input::FirstFrame;
    return {input, hold_.beginsAt(lastFrame_)};
}

void NetworkCommon::waitingFor(const std::string& wanted)
{
    std::lock_guard held(lock_);
    if (std::exchange(waiting_[wanted], true))
        return;
    reporter_.say("Network DMX: waiting for the interface " + (wanted.empty() ? "with this PC's address" : wanted)
                      + " to appear; the output starts once it is there",
                  ReportTo::StandardError);
}

void NetworkCommon::found(const std::string& wanted)
{
    std::lock_guard held(lock_);
    waiting_.erase(wanted);
}

void NetworkCommon::movedTo(const std::string& name, Ipv4 address)
{
    std::lock_guard held(lock_);
    const auto [told, fresh] = movedTo_.try_emplace(name, address);
    if (!fresh && told->second == address)
        return;
    told->second = address;
    reporter_.say("Network DMX: " + name + " has the address " + Ipv4Text(address) + " now; the output moves to it",
                  ReportTo::Both);
}

}  // namespace netdmx
