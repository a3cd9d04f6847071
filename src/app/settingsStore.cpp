#include "app/settingsStore.h"

#include "app/commandLineSyntax.h"
#include "platform/sys/userFiles.h"

namespace settings {

namespace {

// Far more than any file of outputs; a larger one is no settings file.
constexpr std::size_t MaxFileSize = 1 << 20;

}  // namespace

std::string UsualSettingsFile()
{
    return sys::settingsFile("outputs.ini");
}

FileOptions LoadFileOptions(const std::string& path, bool missingIsNews)
{
    const sys::FileRead read = sys::readWholeFile(path, MaxFileSize);
    const std::string shown = sys::pathText(path);
    if (read.status == sys::FileRead::Status::Read)
        return ReadFileOptions(read.content, shown);
    FileOptions none;
    if (read.status == sys::FileRead::Status::Failed)
        none.messages.push_back("Settings: cannot read " + cli::printable(shown) + " (" + read.error +
                                "), so no output is taken from it");
    else if (missingIsNews)
        none.messages.push_back("Settings: there is no file " + cli::printable(shown) +
                                ", so no output is taken from it");
    return none;
}

std::string SettingsFileOf(const CommandLineResult& commandLine)
{
    return commandLine.settingsFile.empty() ? UsualSettingsFile() : sys::pathFromCommandLine(commandLine.settingsFile);
}

MergedOptions StartOptions(const CommandLineResult& commandLine)
{
    const std::string path = SettingsFileOf(commandLine);
    FileOptions file;
    if (!path.empty())
        file = LoadFileOptions(path, !commandLine.settingsFile.empty());
    MergedOptions merged = MergeOptions(file, commandLine.given, sys::pathText(path));
    merged.messages.insert(merged.messages.begin(), file.messages.begin(), file.messages.end());
    return merged;
}

LoadedSettings LoadSettings(const std::string& path)
{
    const FileOptions file = LoadFileOptions(path, false);
    MergedOptions merged = MergeOptions(file, {}, sys::pathText(path));
    LoadedSettings loaded{std::move(merged.options), file.messages};
    loaded.messages.insert(loaded.messages.end(), merged.messages.begin(), merged.messages.end());
    return loaded;
}

std::string SaveSettings(const std::string& path, const BridgeOptions& options)
{
    const SettingsText text = SettingsTextOf(options);
    const std::string why = text.fault.empty() ? sys::replaceFile(path, text.text) : text.fault;
    return why.empty() ? std::string() : "Settings: not written to " + cli::printable(sys::pathText(path)) + ": " + why;
}

}  // namespace settings
