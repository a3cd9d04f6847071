// What the sACN output sends when the network output's thread wakes: the data packets of the
// universes that are due (with their per-channel priorities, on a schedule of their own, where
// the bridge claims only some channels, and a synchronisation packet after them where it
// synchronises its universes), universe discovery every 10 s when it sends by multicast, and the
// Stream_Terminated packets when its streams end. Each packet is made once, with one sequence a
// universe, and handed to `transmit` once: on several cards the same packet goes out on each.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "netdmx/levels.h"
#include "netdmx/sacnPacket.h"
#include "netdmx/sacnSettings.h"
#include "netdmx/sendSchedule.h"
#include "netdmx/transmit.h"

namespace netdmx {

// Who the source is, beside its settings: its CID (the one given, or this machine's and user's)
// and its name.
struct SacnSource {
    Uuid cid{};
    std::string name;
};

// Owned by the network output's thread.
class SacnOutput {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds DiscoveryInterval{10};
    static constexpr int TerminationPackets = 3;

    SacnOutput(const SacnSettings& settings, SacnSource source);

    // What is due at `now`: the data packets of `levels`, the synchronisation packet after them,
    // discovery. While `levels` is null (no frame yet, or the input held) nothing goes out, and
    // streams that ran are ended. Returns when something is next due if the levels stay the same
    // (time_point::max() while `levels` is null).
    Clock::time_point pass(const std::array<Levels, 2>* levels, Clock::time_point now, const Transmit& transmit);
    // The first moment that changed levels of either universe may go out.
    Clock::time_point changesFrom() const;
    // Ends the streams, if they run: each universe three times with Stream_Terminated and the
    // last levels sent, so that receivers let go of this source at once instead of after 2.5 s
    // of silence. The next levels start them again.
    void terminate(const Transmit& transmit);
    bool streaming() const { return streaming_.has_value(); }
    // The data packets of each universe handed to `transmit` so far, one for each receiver.
    const UniverseCounts& universePackets() const { return universePackets_; }

    const SacnSettings& settings() const { return settings_; }
    const SacnSource& source() const { return source_; }

private:
    void send(std::size_t universe, std::uint8_t startCode, const Levels& slots, bool terminated,
              const Transmit& transmit);
    void toReceivers(Ipv4 group, std::span<const std::uint8_t> packet, const Transmit& transmit) const;
    void resetSchedules();

    const SacnSettings settings_;
    const SacnSource source_;
    // Of each universe that claims only some channels: 0xFF for the channels claimed, 0 for the
    // others (the levels sent), and the per-channel priorities.
    std::array<std::optional<Levels>, 2> claimMasks_;
    std::array<std::optional<Levels>, 2> priorities_;
    std::array<SendSchedule, 2> schedules_;
    std::array<SacnSequence, 2> sequences_;  // one stream from start to end: its sequence goes on
    SacnSequence syncSequence_;
    std::optional<std::array<Levels, 2>> streaming_;  // the last levels sent, while the streams run
    std::optional<Clock::time_point> nextDiscovery_;
    UniverseCounts universePackets_{};
};

// The universes that universe discovery lists: both of ours and the synchronisation universe,
// ascending, each once.
std::vector<std::uint16_t> SacnDiscoveredUniverses(const SacnSettings& settings);

}  // namespace netdmx
