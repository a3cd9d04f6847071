#include "app/commandLineSyntax.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace cli {

void prepare(CLI::App& app)
{
    app.set_help_flag();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::string printable(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

std::optional<Refusal> parse(CLI::App& app, const std::vector<std::string>& args)
{
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // the order CLI11 takes
    try {
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::ExtrasError&) {
        return Refusal{Refusal::Kind::UnknownArgument, app.remaining().front()};
    } catch (const CLI::ArgumentMismatch&) {
        // An option takes the next argument as its value whatever it looks like, so only the
        // last argument can run out of one ("--port" or "--port=").
        const std::string& last = args.back();
        return Refusal{Refusal::Kind::MissingValue, last.substr(0, last.find('='))};
    } catch (const CLI::ConversionError&) {
        // Values are text, so only a flag bound to a bool fails to convert: one given a value.
        const auto flagWithValue = std::find_if(args.begin(), args.end(), [&](const std::string& arg) {
            const auto equals = arg.find('=');
            const CLI::Option* option =
                equals == std::string::npos ? nullptr : app.get_option_no_throw(arg.substr(0, equals));
            return option != nullptr && option->get_expected_max() == 0;
        });
        return Refusal{Refusal::Kind::UnknownArgument, flagWithValue != args.end() ? *flagWithValue : args.back()};
    }
}

}  // namespace cli
