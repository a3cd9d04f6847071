/*
 * Chooses between two senders by the time since the main's last valid frame. validFrame() records
 * both senders' times and silence() reads them; either can switch to the backup through
 * takeOver(), but only a main frame switches back.
 */
#include "intake/failover.h"

#include <algorithm>

Failover::Failover(netdmx::Ipv4 main, std::optional<netdmx::Ipv4> backup, Clock::duration failover,
                   Clock::time_point start)
    : main_(main), backup_(backup), failover_(failover), mainAt_(start)
{
}

Failover::Decision Failover::validFrame(netdmx::Ipv4 sender, Clock::time_point now)
{
    if (sender == main_) {
        // Frames handed in from several threads may come a little out of order.
        mainAt_ = std::max(mainAt_, now);
        if (!backupServes_)
            return {true, std::nullopt};
        backupServes_ = false;
        return {true, "main show player " + netdmx::Ipv4Text(main_) + " is back"};
    }
    if (!backup_ || sender != *backup_)
        return {};
    // Noted even when the frame is not taken, because silence() needs it to take over later.
    backupAt_ = std::max(backupAt_.value_or(now), now);
    if (now - mainAt_ < failover_)
        return {};
    if (backupServes_)
        return {true, std::nullopt};
    return takeOver();
}

Failover::Decision Failover::silence(Clock::time_point now)
{
    // A backup frame older than the main's last one does not count.
    if (backupServes_ || !backupAt_ || *backupAt_ < mainAt_ || now - mainAt_ < failover_)
        return {};
    return takeOver();
}

Failover::Decision Failover::takeOver()
{
    backupServes_ = true;
    return {true, "backup show player " + netdmx::Ipv4Text(*backup_) + " takes over"};
}
