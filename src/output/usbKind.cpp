#include "output/usbKind.h"

#include <algorithm>
#include <cctype>

namespace {
// What a device reports is shown on one line whatever it holds.
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}
}  // namespace

std::string_view UsbKindName(UsbKind kind)
{
    switch (kind) {
    case UsbKind::Pro:
        return "pro";
    case UsbKind::Open:
        return "open";
    case UsbKind::Dual:
        return "dual";
    case UsbKind::Lumeto:
        break;
    }
    return "lumeto";
}

bool TakesOneUniverse(UsbKind kind)
{
    return kind == UsbKind::Pro || kind == UsbKind::Open;
}

std::optional<UsbKind> UsbKindNamed(std::string_view name)
{
    for (const UsbKind kind : {UsbKind::Lumeto, UsbKind::Pro, UsbKind::Open, UsbKind::Dual})
        if (UsbKindName(kind) == name)
            return kind;
    return std::nullopt;
}

std::optional<UsbKind> SuggestedUsbKind(std::string_view description)
{
    std::string upper(description);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
    // The names under which widgets of the Pro family, the two-output ones and the Open cables
    // are sold.
    if (has("OPEN DMX") || has("OPENDMX"))
        return UsbKind::Open;
    if (has("ULTRADMX PRO") || has("ULTRADMX2 PRO"))
        return UsbKind::Dual;
    if (has("DMX USB PRO") || has("USB PRO") || has("ULTRADMX") || has("DMXKING"))
        return UsbKind::Pro;
    return std::nullopt;
}

std::string UsbListText(const std::vector<ListedUsbInterface>& interfaces)
{
    if (interfaces.empty())
        return "no FTDI interface attached\n";
    std::string text;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const ListedUsbInterface& listed = interfaces[i];
        text += std::to_string(i) + "  " + (listed.serial.empty() ? "(no serial)" : printable(listed.serial)) +
                "  \"" + printable(listed.description) + "\"";
        if (const auto kind = SuggestedUsbKind(listed.description))
            text += "  looks like: " + std::string(UsbKindName(*kind));
        text += "\n";
    }
    return text;
}
