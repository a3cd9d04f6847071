// Whether an output's sends fail, told once when they start failing and once when they work
// again, so that a network that is gone for an hour writes two lines, not a hundred thousand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace netdmx {

// Owned by the thread that sends.
class SendHealth {
public:
    explicit SendHealth(std::string_view protocol) : protocol_(protocol) {}

    // After each send: the line to write when this one turns the output from working to failing
    // or back; nothing otherwise.
    std::optional<std::string> after(bool sent, std::string_view error);

private:
    std::string protocol_;
    bool failing_ = false;
};

}  // namespace netdmx
