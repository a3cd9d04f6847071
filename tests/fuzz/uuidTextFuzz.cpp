// Fuzz target: any text handed to the UUID parser, as --sacn-cid passes it on. Checks that the
// parser reads nothing beyond the text (AddressSanitizer), that it accepts exactly the form
// 8-4-4-4-12 of hex digits, and that an accepted text comes back from UuidText as itself in lower
// case; and that any 16 bytes come back from their text.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "invariant.h"
#include "netdmx/uuid.h"

namespace {

bool isTextForm(std::string_view text)
{
    static const std::regex form("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_match(text.begin(), text.end(), form);
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = netdmx::ParseUuid(text);
    if (parsed.has_value() != isTextForm(text))
        invariantBroken(parsed ? "a text not of the form was accepted" : "a text of the form was refused");
    if (parsed && netdmx::UuidText(*parsed) != lowerCase(text))
        invariantBroken("an accepted text does not come back as itself");

    if (size >= 16) {
        netdmx::Uuid bytes;
        std::copy_n(data, bytes.size(), bytes.begin());
        if (netdmx::ParseUuid(netdmx::UuidText(bytes)) != bytes)
            invariantBroken("16 bytes do not come back from their text");
    }
    return 0;
}
