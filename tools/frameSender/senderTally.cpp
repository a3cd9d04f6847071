#include "senderTally.h"

#include <cstdio>

#include "rttStats.h"

namespace sender {

void printCounts(std::ostream& out, const SenderCounts& counts)
{
    out << "sent " << counts.sent << " acknowledged " << counts.acknowledged << " lost "
        << counts.lost << " wrong " << counts.wrong;
    if (!counts.roundTripsMs.empty()) {  // no figures made of zeros when nothing came back
        const RttSummary rtt = summarize(counts.roundTripsMs);
        char figures[128];
        std::snprintf(figures, sizeof figures, "median %.3f p99 %.3f max %.3f", rtt.median,
                      rtt.p99, rtt.max);
        out << " | round trip ms: " << figures;
    }
    out << '\n';
}

void SenderTally::sent()
{
    ++total.sent;
    ++interval.sent;
}

void SenderTally::acknowledged(double roundTripMs)
{
    ++total.acknowledged;
    ++interval.acknowledged;
    total.roundTripsMs.push_back(roundTripMs);
    interval.roundTripsMs.push_back(roundTripMs);
}

void SenderTally::lost()
{
    ++total.lost;
    ++interval.lost;
}

void SenderTally::wrong()
{
    ++total.wrong;
    ++interval.wrong;
}

}  // namespace sender
