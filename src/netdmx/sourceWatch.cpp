#include "netdmx/sourceWatch.h"

#include <algorithm>

namespace netdmx {

std::optional<SourceEvent> SourceWatch::heard(const SourceKey& key, std::uint16_t universe, std::string_view details,
                                              Clock::time_point now)
{
    const auto pair = std::make_pair(key, universe);
    if (const auto known = sources_.find(pair); known != sources_.end()) {
        known->second.last = now;
        return std::nullopt;
    }
    if (refusing_ || sources_.size() >= MaxSources) {
        lastRefused_ = now;
        if (refusing_)
            return std::nullopt;
        refusing_ = true;
        return SourceEvent{SourceEvent::Kind::Full, universe, std::string(details)};
    }
    sources_.emplace(pair, Source{now, std::string(details)});
    return SourceEvent{SourceEvent::Kind::Appeared, universe, std::string(details)};
}

std::optional<SourceEvent> SourceWatch::ended(const SourceKey& key, std::uint16_t universe)
{
    const auto known = sources_.find(std::make_pair(key, universe));
    if (known == sources_.end())
        return std::nullopt;
    SourceEvent event{SourceEvent::Kind::Ended, universe, std::move(known->second.details)};
    sources_.erase(known);
    return event;
}

std::vector<SourceEvent> SourceWatch::expire(Clock::time_point now)
{
    std::vector<SourceEvent> events;
    for (auto source = sources_.begin(); source != sources_.end();) {
        if (now - source->second.last < timeout_) {
            ++source;
            continue;
        }
        events.push_back({SourceEvent::Kind::Gone, source->first.second, std::move(source->second.details)});
        source = sources_.erase(source);
    }
    if (refusing_ && sources_.empty() && now - lastRefused_ >= timeout_)
        refusing_ = false;
    return events;
}

SourceWatch::Clock::time_point SourceWatch::nextExpiry() const
{
    Clock::time_point next = refusing_ ? lastRefused_ + timeout_ : Clock::time_point::max();
    for (const auto& [pair, source] : sources_)
        next = std::min(next, source.last + timeout_);
    return next;
}

}  // namespace netdmx
