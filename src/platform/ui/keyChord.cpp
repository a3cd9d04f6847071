#include "platform/ui/keyChord.h"

#include <array>

namespace ui {

std::optional<KeyChord> ParseKeyChord(std::string_view text)
{
    KeyChord chord;
    for (;;) {
        const auto plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 == text.size())
            break;
        const std::string_view modifier = text.substr(0, plus);
        bool* flag = modifier == "Ctrl"    ? &chord.ctrl
                     : modifier == "Alt"   ? &chord.alt
                     : modifier == "Shift" ? &chord.shift
                                           : nullptr;
        if (!flag || *flag)
            return std::nullopt;
        *flag = true;
        text.remove_prefix(plus + 1);
    }
    static constexpr std::array<std::string_view, 6> Named = {"Enter", "Escape", "Space", "Tab", "Up", "Down"};
    bool known = false;
    for (const std::string_view name : Named)
        known = known || text == name;
    if (text.size() == 1)
        known = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9');
    if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
        int number = 0;
        for (const char c : text.substr(1))
            number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : 100;
        known = text[1] != '0' && number >= 1 && number <= 12;
    }
    if (!known)
        return std::nullopt;
    chord.key = std::string(text);
    return chord;
}

}  // namespace ui
