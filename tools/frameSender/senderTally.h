// What the sender counts: frames sent, acknowledged, lost, wrongly acknowledged, round trips.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace sender {

struct SenderCounts {
    std::uint64_t sent = 0;
    std::uint64_t acknowledged = 0;
    std::uint64_t lost = 0;
    std::uint64_t wrong = 0;
    std::vector<double> roundTripsMs;
};

// "sent 50 acknowledged 50 lost 0 wrong 0 | round trip ms: median 0.081 p99 0.190 max 0.240";
// the round trip part only when at least one acknowledgement came.
void printCounts(std::ostream& out, const SenderCounts& counts);

// The whole run and the current one-second interval.
struct SenderTally {
    SenderCounts total;
    SenderCounts interval;

    void sent();
    void acknowledged(double roundTripMs);
    void lost();
    void wrong();
};

}  // namespace sender
