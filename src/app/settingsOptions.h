// The settings file's options: its keys are the options' names without the dashes, and they are
// read and checked as the command line's are, which overrides them. Pure: text and options in,
// options, text and messages out; settingsStore.h brings the file.
//
// A key that is unknown, not for the file (help, usb-list, settings) or of a value that the
// option does not take is ignored and told in a message; so is one that fails a check only with
// the other options (sacn-priority while sACN ends up off), with the command line's words. The
// rest applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commandLine.h"

namespace settings {

// One value of an option as the file gives it.
struct FileOption {
    GivenOption given;
    int line = 0;
};

struct FileOptions {
    std::vector<FileOption> options;    // each value good by itself, in the order of the file
    std::vector<std::string> messages;  // what was ignored, by line
};

// One line about the settings file `file`: "Settings: FILE line 7: sacn-priority ignored: REASON".
std::string SettingsMessage(std::string_view file, int line, std::string_view key, std::string_view reason);

// The options of a settings file's text; `file` names it in the messages.
FileOptions ReadFileOptions(std::string_view text, std::string_view file);

struct MergedOptions {
    BridgeOptions options;
    std::vector<std::string> messages;       // the file's options dropped for the others' sake
    std::optional<std::string> wrongUse;     // the command line's own fault: the line about it
};

// The file's options, then the command line's over them: a key the command line gives is the
// command line's alone (the values of a repeatable one replace the file's). A fault that a file
// option causes drops it; one of the command line's own is wrong use.
MergedOptions MergeOptions(const FileOptions& file, const std::vector<GivenOption>& commandLine,
                           std::string_view fileName);

struct SettingsText {
    std::string text;   // the whole file
    std::string fault;  // empty when there is a text
};

// The file that gives `options` back: a comment, then the options that differ from the defaults,
// in the table's order; the settings of an output that is off are left out. No text but the
// fault for options that the command line would refuse together.
SettingsText SettingsTextOf(const BridgeOptions& options);

}  // namespace settings
