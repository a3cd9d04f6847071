// What the sACN output sends in each pass of the network output: the data packets of the
// universes that are due, universe discovery every 10 s when it sends by multicast, and the
// Stream_Terminated packets when its streams end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdmx/levels.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sendSchedule.h"
#include "netdmx/transmit.h"

namespace netdmx {

struct SacnSetup {
    std::array<std::uint16_t, 2> universes{1, 2};  // of universe 1 and universe 2
    std::uint8_t priority = 100;
    bool preview = false;
    std::vector<Ipv4> unicast;  // empty: multicast
    Uuid cid{};
    std::string sourceName;
};

// Owned by the network output's thread.
class SacnOutput {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds DiscoveryInterval{10};
    static constexpr int TerminationPackets = 3;

    explicit SacnOutput(SacnSetup setup) : setup_(std::move(setup)) {}

    // One pass: the data packets of `levels` that are due, and discovery. While `levels` is null
    // (no frame yet, or the input held) nothing goes out, and streams that ran are ended.
    void pass(const std::array<Levels, 2>* levels, Clock::time_point now, const Transmit& transmit);
    // Ends the streams, if they run: each universe three times with Stream_Terminated and the
    // last levels sent, so that receivers let go of this source at once instead of after 2.5 s
    // of silence. The next levels start them again.
    void terminate(const Transmit& transmit);

private:
    void send(std::size_t universe, const Levels& levels, bool terminated, const Transmit& transmit);

    SacnSetup setup_;
    std::array<SendSchedule, 2> schedules_;
    std::array<SacnSequence, 2> sequences_;  // one stream from start to end: its sequence goes on
    std::optional<std::array<Levels, 2>> streaming_;  // the last levels sent, while the streams run
    std::optional<Clock::time_point> nextDiscovery_;
};

}  // namespace netdmx
