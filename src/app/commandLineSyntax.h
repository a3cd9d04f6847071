// What the bridge and its tools share in reading a command line: CLI11 splits the arguments into
// options and values; each program checks the values and words every refusal itself, since
// CLI11's messages and exit codes are not ours. Values are taken as text and read with
// parseNumber, strictly decimal (CLI11's own conversion would read "010" as octal 8).
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// Sets up `app` before its options are added: no CLI11 help option (each program has its own
// usage text and its own --help), and an option given again takes its last value.
void prepare(CLI::App& app);

// Why CLI11 refused a command line.
struct Refusal {
    enum class Kind { UnknownArgument, MissingValue } kind;
    std::string argument;  // the unknown argument, or the option whose value is missing
};

// Parses `args` (the arguments after the program's name); nullopt when CLI11 took them all.
// A flag given a value that CLI11 cannot read as true or false ("--dump=x"; "--dump=no" is
// false) counts as an unknown argument.
std::optional<Refusal> parse(CLI::App& app, const std::vector<std::string>& args);

// `text` with each control character as '?', for a message that echoes it and must stay one line.
std::string printable(std::string_view text);

// The whole of `text` as a decimal number of type T (integral or floating point): no sign for
// unsigned types, no '+', no spaces.
template <typename T>
bool parseNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

}  // namespace cli
