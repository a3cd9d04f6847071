// /metrics in the Prometheus text format (version 0.0.4): counters of the frames, bad checksums,
// acknowledgements, USB writes and network packets; gauges of the last frame's age, the
// listeners, the outputs and the nodes found.
#pragma once

#include <string>
#include <string_view>

#include "http/statusSnapshot.h"

namespace http {

constexpr std::string_view MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const StatusSnapshot& status);

}  // namespace http
