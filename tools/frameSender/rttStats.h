// Round-trip figures over a set of samples.
#pragma once

#include <vector>

namespace sender {

struct RttSummary {
    double median = 0;  // nearest-rank percentiles of the samples, in the samples' unit
    double p99 = 0;
    double max = 0;
};

// Nearest-rank: the p-th percentile is the smallest sample with at least p% of the samples at
// or below it. No samples give all zeros.
RttSummary summarize(std::vector<double> samples);

}  // namespace sender
