#include "app/settingsText.h"

namespace settings {

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// Digits and a colon: the universe a value of sacn-channels begins with.
bool beginsWithUniverse(std::string_view piece)
{
    const auto colon = piece.find_first_not_of("0123456789");
    return colon != 0 && colon != std::string_view::npos && piece[colon] == ':';
}

}  // namespace

ReadText ReadSettingsText(std::string_view text)
{
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    ReadText read;
    // Keys before any section, and those of another section, are not the outputs'.
    enum class Section { None, Outputs, Other } section = Section::None;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                read.faults.push_back({number, {}, "a section's name needs its closing ]"});
                section = Section::Other;
                continue;
            }
            const std::string_view name = trimmed(line.substr(1, line.size() - 2));
            section = name == OutputsSection ? Section::Outputs : Section::Other;
            if (section == Section::Other)
                read.faults.push_back({number, {}, "[" + std::string(name) + "] is no section of this file, so its "
                                                  "keys are ignored; the outputs are in [outputs]"});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            read.faults.push_back({number, {}, "neither a key = value line, nor a section, nor a comment"});
            continue;
        }
        const std::string key(trimmed(line.substr(0, equals)));
        if (key.empty()) {
            read.faults.push_back({number, {}, "a value without a key"});
            continue;
        }
        if (section == Section::None)
            read.faults.push_back({number, key, "a key before [outputs]"});
        else if (section == Section::Outputs)
            read.entries.push_back({number, key, std::string(trimmed(line.substr(equals + 1)))});
    }
    return read;
}

std::string WriteSettingsText(const std::vector<std::string>& comment, const std::vector<Entry>& entries)
{
    std::string text;
    for (const std::string& line : comment)
        text += "; " + line + "\n";
    text += "[" + std::string(OutputsSection) + "]\n";
    for (const Entry& entry : entries)
        text += entry.key + " = " + entry.value + "\n";
    return text;
}

SplitResult SplitValues(std::string_view text, ValueCommas commas)
{
    SplitResult result;
    text = trimmed(text);
    bool quotedBefore = false;  // the value before was quoted, so nothing continues it
    while (!text.empty()) {
        std::string piece;
        bool quoted = false;
        text = trimmed(text);
        if (!text.empty() && text.front() == '"') {
            quoted = true;
            std::size_t at = 1;
            for (;; ++at) {
                if (at >= text.size()) {
                    result.values.clear();
                    result.fault = "a value in quotes without its closing quote";
                    return result;
                }
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"')
                        ++at;  // a doubled quote is a quote
                    else
                        break;
                }
                piece += text[at];
            }
            text.remove_prefix(at + 1);
            text = trimmed(text);
            if (!text.empty() && text.front() != ',') {
                result.values.clear();
                result.fault = "text after a closing quote; commas separate the values";
                return result;
            }
        } else {
            const auto comma = text.find(',');
            piece = trimmed(text.substr(0, comma));
            text.remove_prefix(comma == std::string_view::npos ? text.size() : comma);
        }
        const bool continues = commas == ValueCommas::AfterUniverses && !quoted && !quotedBefore &&
                               !result.values.empty() && !beginsWithUniverse(piece);
        if (continues)
            result.values.back() += "," + piece;
        else
            result.values.push_back(std::move(piece));
        quotedBefore = quoted;
        if (!text.empty()) {
            text.remove_prefix(1);  // the comma
            if (trimmed(text).empty())
                result.values.emplace_back();  // a comma at the end: an empty value after it
        }
    }
    return result;
}

std::string JoinValues(const std::vector<std::string>& values, ValueCommas commas)
{
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty())
            text += ", ";
        const SplitResult alone = SplitValues(value, commas);
        const bool plain = alone.values.size() == 1 && alone.values.front() == value &&
                           (commas == ValueCommas::Separate || beginsWithUniverse(value));
        if (plain) {
            text += value;
            continue;
        }
        text += '"';
        for (const char c : value) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace settings
