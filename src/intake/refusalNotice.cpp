/*
 * Remembers when each address was last told in a fixed table, reusing the oldest slot once it has
 * expired.
 */
#include "intake/refusalNotice.h"

#include <algorithm>

bool RefusalNotice::due(netdmx::Ipv4 sender, Clock::time_point now)
{
    const auto used = told_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (const auto known = std::find_if(told_.begin(), used, [sender](const Told& t) { return t.address == sender; });
        known != used) {
        // An untold refusal leaves the time alone, so a host that keeps trying is still told again
        // each minute.
        if (now - known->at < Every)
            return false;
        known->at = now;
        return true;
    }
    Told* slot = nullptr;
    if (count_ < MaxAddresses) {
        slot = &told_[count_++];
    } else {
        Told& oldest = *std::min_element(told_.begin(), told_.end(), [](const Told& a, const Told& b) { return a.at < b.at; });
        if (now - oldest.at >= Every)
            slot = &oldest;
    }
    if (slot == nullptr)
        return false;
    *slot = {sender, now};
    return true;
}
