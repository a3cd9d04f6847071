/*
 * Decides for each incoming frame whether it reaches the frame store. Use sets the allow list and,
 * where a main is given, the failover; Store passes everything on while there is no failover and
 * otherwise asks it about each valid frame. A backup's frame that is turned down is kept in
 * heldBackup_, and Tick stores it when the failover lets the backup take over. Lines about a
 * switch are carried out of the locked block and said afterwards, so that no receiver waits for
 * the reporter.
 */
#include "intake/showPlayerGate.h"

#include <algorithm>

namespace {

// The main and the backup: the only show players taken where a main is given.
std::vector<netdmx::Ipv4> showPlayersOf(const ShowPlayerSettings& settings)
{
    std::vector<netdmx::Ipv4> players;
    if (settings.main)
        players.push_back(*settings.main);
    // A backup without a main adds nothing, so by itself it does not narrow the allow list.
    if (settings.main && settings.backup)
        players.push_back(*settings.backup);
    return players;
}

// Leaves allow out: a change of the networks alone keeps the running failover and its held frame.
bool sameFailover(const ShowPlayerSettings& a, const ShowPlayerSettings& b)
{
    return a.main == b.main && a.backup == b.backup && a.failoverMs == b.failoverMs;
}

}  // namespace

ShowPlayerGate::ShowPlayerGate(FrameStore& store, Reporter& reporter) : store_(store), reporter_(reporter) {}

void ShowPlayerGate::Use(const ShowPlayerSettings& settings, Clock::time_point now)
{
    std::lock_guard held(lock_);
    // Has to come before settings_ is overwritten below, as it compares the new settings with the
    // old.
    if (!failover_ || !sameFailover(settings, settings_)) {
        failover_.reset();
        // A frame held under the old settings may come from an address that is no longer the
        // backup.
        heldBackup_.clear();
        if (settings.main)
            failover_.emplace(*settings.main, settings.backup, std::chrono::milliseconds(settings.failoverMs), now);
    }
    allowed_ = AllowList(settings.allow, showPlayersOf(settings));
    settings_ = settings;
}

ShowPlayerSettings ShowPlayerGate::Settings() const
{
    std::lock_guard held(lock_);
    return settings_;
}

bool ShowPlayerGate::Admits(const std::string& sender) const
{
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(sender);
    std::lock_guard held(lock_);
    // A text that does not parse cannot be looked up in the list, so the settings themselves
    // decide.
    return address ? allowed_.allows(*address) : settings_.allow.empty() && !settings_.main;
}

bool ShowPlayerGate::Store(const std::string& sender, const std::uint8_t* bytes, std::int32_t n, Clock::time_point now)
{
    std::optional<std::string> line;
    bool stored = false;
    {
        std::unique_lock held(lock_);
        if (!failover_) {
            held.unlock();  // every frame, valid or not, as it comes
            return store_.StoreFrame(bytes, n);
        }
        // Only a valid frame of the one taken: a frame with a bad checksum would only empty the
        // mailbox of a good one before the tick.
        const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(sender);
        // The test n > 0 has to come first, as bytes[n - 1] is read next. With n = 4 the sum runs
        // over bytes 0 to 2 and is compared with byte 3.
        if (address && n > 0 && FrameSum(bytes, static_cast<std::size_t>(n - 1)) == bytes[n - 1]) {
            Failover::Decision decision = failover_->validFrame(*address, now);
            line = std::move(decision.line);
            stored = decision.take && store_.StoreFrame(bytes, n);
            // Without a backup this is false, since an empty optional equals no address. A frame
            // that is taken makes the held one outdated, so it is dropped below.
            if (!decision.take && *address == settings_.backup)
                heldBackup_.assign(bytes, bytes + n);  // its newest, for the tick that finds the main silent
            else if (decision.take)
                heldBackup_.clear();
        }
    }
    if (line)
        reporter_.say(*line, ReportTo::Both);
    return stored;
}

void ShowPlayerGate::Tick(Clock::time_point now)
{
    std::optional<std::string> line;
    {
        std::lock_guard held(lock_);
        if (!failover_)
            return;
        Failover::Decision decision = failover_->silence(now);
        line = std::move(decision.line);
        if (decision.take && !heldBackup_.empty())
            store_.StoreFrame(heldBackup_.data(), static_cast<std::int32_t>(heldBackup_.size()));
        // Cleared whatever the store answered, so a held frame is handed over at most once.
        if (decision.take)
            heldBackup_.clear();
    }
    if (line)
        reporter_.say(*line, ReportTo::Both);
}

bool ShowPlayerGate::BackupServes() const
{
    std::lock_guard held(lock_);
    return failover_ && failover_->backupServes();
}

std::vector<ListedShowPlayer> ShowPlayerGate::List(const std::vector<ShowPlayerCount>& counts) const
{
    // Settings takes the lock itself and returns a copy; holding the lock here as well would
    // deadlock.
    const ShowPlayerSettings settings = Settings();
    const auto silence = std::chrono::milliseconds(settings.failoverMs);
    std::vector<ListedShowPlayer> listed;
    // Finds the address or appends it, so the order of first calls is the order of the list. The
    // reference holds only until the next append, which may move the elements.
    const auto entry = [&](const std::string& address) -> ListedShowPlayer& {
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const ListedShowPlayer& p) { return p.address == address; });
        return found != listed.end() ? *found : listed.emplace_back(ListedShowPlayer{address});
    };
    if (settings.main)
        entry(netdmx::Ipv4Text(*settings.main)).role = ListedShowPlayer::Role::Main;
    if (settings.main && settings.backup)
        entry(netdmx::Ipv4Text(*settings.backup)).role = ListedShowPlayer::Role::Backup;
    for (const ShowPlayerCount& count : counts) {
        ListedShowPlayer& player = entry(count.address);
        // TCP and UDP counts of one address meet in one entry: 20 and 5 frames a second give 25.
        player.framesPerSecond += count.framesPerSecond;
        // An entry without frames has an age of zero, which would pass as just heard, hence the
        // test of frames.
        player.live = player.live || (count.frames > 0 && count.lastFrameAge < silence);
    }
    return listed;
}
