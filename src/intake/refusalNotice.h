// When a refused show player is said in the log: once per address and minute, so that a host that
// keeps trying cannot fill the log. Bounded: beyond MaxAddresses told within the minute, further
// addresses go untold until one of them is a minute old. Pure: the caller hands in the time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "netdmx/ipv4.h"

// Owned by the thread that refuses.
class RefusalNotice {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration Every = std::chrono::minutes(1);
    static constexpr std::size_t MaxAddresses = 64;

    // Whether the refusal of `sender` at `now` is to be said.
    bool due(netdmx::Ipv4 sender, Clock::time_point now);

private:
    struct Told {
        netdmx::Ipv4 address;
        Clock::time_point at;
    };
    std::array<Told, MaxAddresses> told_{};
    std::size_t count_ = 0;
};
