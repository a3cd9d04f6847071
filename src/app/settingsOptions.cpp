#include "app/settingsOptions.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/commandLineSyntax.h"
#include "app/settingsText.h"

namespace settings {

namespace {

using Form = OptionRow::Form;

const std::vector<std::string> Header = {
    "Outputs of Receive Data From LumetoNet (lumeto-bridge), read at every start.",
    "Each key is an option of the command line without its dashes; options given there override it.",
    "The bridge writes this file whole: comments and lines of your own are not kept.",
};

ValueCommas commasOf(const OptionRow& option)
{
    return option.valuesHoldCommas ? ValueCommas::AfterUniverses : ValueCommas::Separate;
}

// The values of one key's line, each good by itself; else why not.
std::pair<std::vector<std::string>, std::string> goodValues(const Entry& entry)
{
    const OptionRow* option = FindBridgeOption(entry.key);
    BridgeOptions scratch;
    if (!option)
        return {{}, ApplyOption({entry.key, entry.value}, scratch)->line};
    if (!option->setting)
        return {{}, "--" + std::string(option->name) + " is an option of the command line alone"};
    std::vector<std::string> values{entry.value};
    if (option->form == Form::Repeatable) {
        SplitResult split = SplitValues(entry.value, commasOf(*option));
        if (!split.fault.empty())
            return {{}, split.fault};
        values = std::move(split.values);
    }
    for (const std::string& value : values)
        if (const auto fault = ApplyOption({entry.key, value}, scratch))
            return {{}, fault->line};
    return {values, {}};
}

// An option given, and the line of the file that gave it; 0: the command line.
struct Given {
    GivenOption option;
    int line = 0;
};

std::vector<GivenOption> optionsOf(const std::vector<Given>& list)
{
    std::vector<GivenOption> options;
    for (const Given& g : list)
        options.push_back(g.option);
    return options;
}

bool fromFile(const std::vector<Given>& list, std::string_view name)
{
    return std::any_of(list.begin(), list.end(), [&](const Given& g) { return g.line > 0 && g.option.name == name; });
}

std::vector<Given> without(std::vector<Given> list, std::string_view name)
{
    std::erase_if(list, [&](const Given& g) { return g.option.name == name; });
    return list;
}

// Whether `list` passes every check once the file's options that faults name are dropped.
bool passesWithoutFaultyFileOptions(std::vector<Given> list)
{
    for (;;) {
        BridgeOptions options;
        const std::optional<OptionFault> fault = ReadGivenOptions(optionsOf(list), options);
        if (!fault)
            return true;
        if (!fromFile(list, fault->name))
            return false;
        list = without(std::move(list), fault->name);
    }
}

// The file's option behind `fault`: the one it names, else the one without which the command
// line's options pass (the later ones first); empty for none: the command line's own fault.
std::string culpritOf(const OptionFault& fault, const std::vector<Given>& list)
{
    if (fromFile(list, fault.name))
        return fault.name;
    std::vector<std::string> tried;
    for (auto g = list.rbegin(); g != list.rend(); ++g) {
        const std::string& name = g->option.name;
        if (g->line == 0 || std::find(tried.begin(), tried.end(), name) != tried.end())
            continue;
        tried.push_back(name);
        if (passesWithoutFaultyFileOptions(without(list, name)))
            return name;
    }
    return {};
}

}  // namespace

std::string SettingsMessage(std::string_view file, int line, std::string_view key, std::string_view reason)
{
    std::string message = "Settings: " + cli::printable(file) + " line " + std::to_string(line) + ": ";
    if (!key.empty())
        message += cli::printable(key) + " ignored: ";
    return message + std::string(reason);
}

FileOptions ReadFileOptions(std::string_view text, std::string_view file)
{
    const ReadText read = ReadSettingsText(text);
    std::vector<std::pair<int, std::string>> messages;
    for (const TextFault& fault : read.faults)
        messages.emplace_back(fault.line, SettingsMessage(file, fault.line, fault.key, cli::printable(fault.reason)));
    FileOptions options;
    for (const Entry& entry : read.entries) {
        const auto [values, fault] = goodValues(entry);
        if (!fault.empty())
            messages.emplace_back(entry.line, SettingsMessage(file, entry.line, entry.key, fault));
        for (const std::string& value : values)
            options.options.push_back({{entry.key, value}, entry.line});
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, message] : messages)
        options.messages.push_back(std::move(message));
    return options;
}

MergedOptions MergeOptions(const FileOptions& file, const std::vector<GivenOption>& commandLine,
                           std::string_view fileName)
{
    std::set<std::string_view> named;
    for (const GivenOption& g : commandLine)
        named.insert(g.name);
    std::vector<Given> list;
    for (const FileOption& option : file.options)
        if (!named.contains(option.given.name))
            list.push_back({option.given, option.line});
    for (const GivenOption& g : commandLine)
        list.push_back({g, 0});

    // Each round drops one of the file's keys, or ends.
    MergedOptions merged;
    for (;;) {
        BridgeOptions options;
        const std::optional<OptionFault> fault = ReadGivenOptions(optionsOf(list), options);
        if (!fault) {
            merged.options = std::move(options);
            return merged;
        }
        const std::string culprit = culpritOf(*fault, list);
        if (culprit.empty()) {
            merged.wrongUse = fault->line;
            return merged;
        }
        int said = 0;  // the values of one line make one message
        for (const Given& g : list)
            if (g.line > 0 && g.option.name == culprit && g.line != said)
                merged.messages.push_back(SettingsMessage(fileName, said = g.line, culprit, fault->line));
        list = without(std::move(list), culprit);
    }
}

SettingsText SettingsTextOf(const BridgeOptions& options)
{
    std::vector<GivenOption> given;
    std::vector<Entry> entries;
    for (const OptionRow& option : BridgeOptionTable()) {
        if (!option.setting || !NeedsMet(option.needs, options))
            continue;
        const std::vector<std::string> values = OptionValues(option, options);
        if (values.empty())
            continue;
        for (const std::string& value : values)
            given.push_back({std::string(option.name), value});
        entries.push_back({0, std::string(option.name),
                           option.form == Form::Repeatable ? JoinValues(values, commasOf(option)) : values.front()});
    }
    BridgeOptions back;
    if (const std::optional<OptionFault> fault = ReadGivenOptions(given, back))
        return {{}, fault->line};
    return {WriteSettingsText(Header, entries), {}};
}

}  // namespace settings
