#include "rttStats.h"

#include <algorithm>
#include <cmath>

namespace sender {

namespace {

double percentile(const std::vector<double>& sorted, double p)
{
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

RttSummary summarize(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {percentile(samples, 50), percentile(samples, 99), samples.back()};
}

}  // namespace sender
