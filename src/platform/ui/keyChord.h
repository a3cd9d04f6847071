// Keys as the form layer's callers name them ("Ctrl+O", "Alt+U", "Shift+Tab"), read the same
// way by every backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct KeyChord {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    // "Enter", "Escape", "Space", "Tab", "Up", "Down", "F1" to "F12", or one capital letter or digit.
    std::string key;
};

// Modifiers ("Ctrl+", "Alt+", "Shift+", in any order) and then one key; nothing for other text.
std::optional<KeyChord> ParseKeyChord(std::string_view text);

}  // namespace ui
