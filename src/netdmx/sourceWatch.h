// The other sources that send one of our universes, each told once when it appears and once when
// it has gone: silent for the protocol's timeout, or ended by its own word. Bounded: a flood of
// made-up sources cannot make it grow, nor fill the log. Pure: the caller hands in what arrived
// and the time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace netdmx {

// Who sends: an sACN source's CID, or an Art-Net controller's address in the first four bytes.
using SourceKey = std::array<std::uint8_t, 16>;

struct SourceEvent {
    enum class Kind {
        Appeared,  // a source not seen before sends the universe
        Gone,      // it has sent nothing for the timeout
        Ended,     // it said that its stream ends
        Full,      // a source was not kept: MaxSources are watched (told once until the flood is over)
    };
    Kind kind;
    std::uint16_t universe;
    std::string details;  // the caller's description of the source, as it was when it appeared
};

// Thread: owned by the output's thread; not shared.
class SourceWatch {
public:
    using Clock = std::chrono::steady_clock;
    // Source and universe pairs; far more than a lighting network has sending one universe.
    static constexpr std::size_t MaxSources = 64;

    explicit SourceWatch(Clock::duration timeout) : timeout_(timeout) {}

    // A packet of `universe` from `key` at `now`, `details` describing the source for the log.
    // Appeared for a pair not watched yet; Full for the first one refused. Once full, no new pair
    // is kept until the table has emptied and no new pair has come for the timeout, so that
    // sources made up by the thousand cost at most MaxSources lines each way.
    std::optional<SourceEvent> heard(const SourceKey& key, std::uint16_t universe, std::string_view details,
                                     Clock::time_point now);
    // The source ends its stream of `universe`: Ended, when it was watched.
    std::optional<SourceEvent> ended(const SourceKey& key, std::uint16_t universe);
    // Gone for each pair silent for the timeout or longer at `now`.
    std::vector<SourceEvent> expire(Clock::time_point now);
    // When expire() next has something to do if nothing more is heard: time_point::max() for never.
    Clock::time_point nextExpiry() const;

    std::size_t size() const { return sources_.size(); }

private:
    struct Source {
        Clock::time_point last;
        std::string details;
    };

    const Clock::duration timeout_;
    std::map<std::pair<SourceKey, std::uint16_t>, Source> sources_;
    bool refusing_ = false;  // full: new pairs are refused until the flood has passed
    Clock::time_point lastRefused_{};
};

}  // namespace netdmx
