// The settings file on disk: found in the user's settings folder (or named by --settings), read
// at the start under the command line, and written whole by whoever changes the outputs.
#pragma once

#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/settingsOptions.h"

namespace settings {

// outputs.ini in the user's settings folder; empty when the system names none.
std::string UsualSettingsFile();
// The file the bridge reads and writes: the one --settings names, else the usual one.
std::string SettingsFileOf(const CommandLineResult& commandLine);

// The options a settings file gives, with what was said about it: a file that cannot be read gives
// none and one message; a missing one none, and a message when `missingIsNews`.
FileOptions LoadFileOptions(const std::string& path, bool missingIsNews);

// The outputs the bridge starts with: those of the file that --settings names, else of the usual
// one, with the command line's over them (MergeOptions).
MergedOptions StartOptions(const CommandLineResult& commandLine);

// A settings file's options by themselves (for the Outputs dialog): the defaults where the file
// says nothing, is missing or cannot be read; the messages say what was not taken.
struct LoadedSettings {
    BridgeOptions options;
    std::vector<std::string> messages;
};
LoadedSettings LoadSettings(const std::string& path);

// Writes `options` into the file at `path`, whole or not at all, making its folder when needed.
// Empty when written; else the line that says why not, and the old file stays as it was.
std::string SaveSettings(const std::string& path, const BridgeOptions& options);

}  // namespace settings
