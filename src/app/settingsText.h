// The settings file's text, without knowing what its keys mean: an INI file with one section,
// [outputs], of `key = value` lines. Pure: text in, entries out, and back.
//
// Read: a UTF-8 byte order mark at the start is skipped; lines end in LF or CR LF; blank lines
// and lines whose first character other than a space or tab is ';' or '#' are comments (only
// whole lines: a value may hold ';' and '#', as interface names can); spaces and tabs around
// section names, keys and values do not count. Keys are taken as written, in the order written.
//
// A repeatable key holds its values separated by commas (SplitValues): `usb = A=pro:1, B=open:2`.
// A value that holds commas itself is written in double quotes, a quote inside them doubled
// ("a,b" and "say ""hi""", as in CSV); and for an option whose values begin with a universe,
// `U:` (sacn-channels), a piece that does not begin so continues the value before it, so that
// `1:1-200,301-310, 2:5` is the two values `1:1-200,301-310` and `2:5` (nothing continues a
// value in quotes, and a value in quotes continues none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// The one section of the file.
constexpr char OutputsSection[] = "outputs";

// A key and its value in the [outputs] section.
struct Entry {
    int line = 0;  // from 1
    std::string key;
    std::string value;
};

// A line that is no part of the settings, and why; its key, when it has one, is ignored.
struct TextFault {
    int line = 0;
    std::string key;  // empty when the line has none
    std::string reason;
};

struct ReadText {
    std::vector<Entry> entries;  // in the order of the file
    std::vector<TextFault> faults;
};

ReadText ReadSettingsText(std::string_view text);

// `comment` lines (each written after "; "), then [outputs] and a `key = value` line for each
// of `entries` (whose lines do not count), with LF line ends.
std::string WriteSettingsText(const std::vector<std::string>& comment, const std::vector<Entry>& entries);

// How a repeatable key's values are told apart.
enum class ValueCommas {
    Separate,        // every comma outside quotes separates two values
    AfterUniverses,  // a piece that does not begin with "U:" (digits and a colon) continues the value before
};

struct SplitResult {
    std::vector<std::string> values;  // none for an empty text
    std::string fault;                // empty when the text was read; then values holds nothing
};

SplitResult SplitValues(std::string_view text, ValueCommas commas);

// The inverse of SplitValues: `values` joined with ", ", each quoted where it has to be.
std::string JoinValues(const std::vector<std::string>& values, ValueCommas commas);

}  // namespace settings
