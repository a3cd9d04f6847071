// The way from the receivers into the frame store: which show players are taken. Without
// settings every address is, and every frame goes into the store as it comes. With --allow only
// the senders within the networks given; with --main only the main and the backup, and of their
// valid frames only those that the failover takes (failover.h), each switch said in the log and
// on standard error.
//
// Threads: Use on the GUI thread; the rest on any receiver's thread (the TCP server's accepting
// thread and workers, the GUI thread for UDP). One lock guards the settings and the failover, and
// is held across the store of a frame that the failover takes, so that a switch and the frames
// on either side of it reach the store in the order they were decided.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "intake/allowList.h"
#include "intake/failover.h"
#include "intake/frameStore.h"
#include "intake/showPlayerSettings.h"
#include "intake/showPlayers.h"
#include "log/reporter.h"
#include "netdmx/ipv4.h"

// A show player as the Outputs dialog lists it.
struct ListedShowPlayer {
    enum class Role { Other, Main, Backup };
    std::string address;  // dotted
    Role role = Role::Other;
    bool live = false;    // a frame came within the failover time
    double framesPerSecond = 0;  // over TCP and UDP together
};

class ShowPlayerGate {
public:
    using Clock = std::chrono::steady_clock;

    // Into `store`; `store` and `reporter` outlive it. Takes every address until Use says otherwise.
    ShowPlayerGate(FrameStore& store, Reporter& reporter);

    // The settings to go by from now on. The failover starts afresh (the main counting as silent
    // since `now`) when the main, the backup or the failover time change, and goes on otherwise.
    // GUI thread.
    void Use(const ShowPlayerSettings& settings, Clock::time_point now = Clock::now());
    ShowPlayerSettings Settings() const;

    // Whether frames from `sender` are taken at all: the TCP server closes a connection from
    // elsewhere at once, the UDP receiver drops its datagrams unanswered. A text that is no IPv4
    // address is refused while any address is refused.
    bool Admits(const std::string& sender) const;

    // A whole message or a fresh datagram's frame (n bytes, its checksum last) from an admitted
    // `sender`, acknowledged already: stored as it is, or with a main, only a valid frame that the
    // failover takes. True when it went into the store.
    bool Store(const std::string& sender, const std::uint8_t* bytes, std::int32_t n, Clock::time_point now = Clock::now());

    // At each tick, before it takes the pending frame: once the main has been silent for the
    // failover time, a backup that has sent since then takes over with its newest valid frame, so
    // that the outputs change at this tick rather than at the backup's next frame. Nothing
    // without a main. The tick's thread.
    void Tick(Clock::time_point now = Clock::now());

    // Whether the backup's frames are the ones taken now.
    bool BackupServes() const;

    // The show players that `counts` tell of, each address once, and the main and the backup
    // also before they were heard: the main first, then the backup, then the others in the
    // order of `counts`.
    std::vector<ListedShowPlayer> List(const std::vector<ShowPlayerCount>& counts) const;

private:
    FrameStore& store_;
    Reporter& reporter_;
    mutable std::mutex lock_;  // guards everything below
    ShowPlayerSettings settings_;
    AllowList allowed_;
    std::optional<Failover> failover_;
    std::vector<std::uint8_t> heldBackup_;  // the backup's newest valid frame not taken; empty: none
};
