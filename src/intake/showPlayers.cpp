/*
 * Keeps running counts for each pair of protocol and address and derives a frame rate from them.
 * The calls that count go through player, which finds or creates the entry and marks it as heard,
 * while counts only reads. The public methods take the lock, and player relies on its caller
 * holding it.
 */
#include "intake/showPlayers.h"

#include <algorithm>

namespace {

using Seconds = std::chrono::duration<double>;
constexpr auto Window = std::chrono::seconds(1);

}  // namespace

ShowPlayerTally::Player& ShowPlayerTally::player(FrameProtocol protocol, const std::string& address,
                                                 Clock::time_point now)
{
    auto found = players_.find(Key{protocol, address});
    if (found == players_.end()) {
        // Tested only for a new key, so a known player pushes nobody out. One that was forgotten
        // and returns starts again from 0.
        if (players_.size() >= MaxPlayers)
            players_.erase(std::min_element(players_.begin(), players_.end(), [](const auto& a, const auto& b) {
                return a.second.lastHeard < b.second.lastHeard;
            }));
        found = players_.emplace(Key{protocol, address}, Player{}).first;
        found->second.windowStart = now;
    }
    found->second.lastHeard = now;
    return found->second;
}

void ShowPlayerTally::received(FrameProtocol protocol, const std::string& address, bool checksumGood,
                               Clock::time_point now)
{
    std::lock_guard held(lock_);
    Player& p = player(protocol, address, now);
    ++p.frames;
    if (!checksumGood)
        ++p.badChecksums;
    p.lastFrame = now;
    if (now - p.windowStart >= Window) {
        // The arriving frame closes the window but belongs to the next: 50 frames over 1.25 s give
        // 40 a second, and the new one is then counted as the first.
        p.rate = static_cast<double>(p.windowFrames) / Seconds(now - p.windowStart).count();
        p.windowStart = now;
        p.windowFrames = 0;
    }
    ++p.windowFrames;
}

void ShowPlayerTally::acknowledged(FrameProtocol protocol, const std::string& address, Clock::time_point now)
{
    std::lock_guard held(lock_);
    ++player(protocol, address, now).acknowledged;
}

std::vector<ShowPlayerCount> ShowPlayerTally::counts(Clock::time_point now) const
{
    std::lock_guard held(lock_);
    std::vector<ShowPlayerCount> counts;
    for (const auto& [key, p] : players_) {
        // A window that has run longer than a second without closing counts what came in it, so
        // that a player that stops goes down to 0.
        const auto open = now - p.windowStart;
        // With 3 frames in a window open for 6 s this gives 0.5.
        const double rate = open >= Window ? static_cast<double>(p.windowFrames) / Seconds(open).count() : p.rate;
        counts.push_back({key.first, key.second, p.frames, p.badChecksums, p.acknowledged, rate,
                          p.frames > 0 ? now - p.lastFrame : Clock::duration::zero()});
    }
    return counts;
}
