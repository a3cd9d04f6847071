// The JSON of /api/status (docs/status-api.md gives it field by field) and the body that
// POST /api/outputs takes.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "http/statusSnapshot.h"

namespace http {

std::string StatusJson(const StatusSnapshot& status);

// {"ftdi": true|false, "map3d": true|false}, either or both; the switch, or what is wrong with
// the body in one line.
std::variant<OutputsSwitch, std::string> ReadOutputsSwitch(std::string_view body);
// The answer to a switch: the outputs' states as asked, or as they were where not asked.
std::string OutputsSwitchJson(const OutputsSwitch& asked, const OutputsState& before);

// {"error": message}
std::string ErrorJson(std::string_view message);

}  // namespace http
