// Fuzz target: a settings file of any bytes. Checks that every entry and fault lies on a line of
// the text, in order, with its key and value trimmed; that every message is one line about the
// file; that a file alone is never wrong use; that the options it gives stay within the lists'
// bounds and, written, read back as themselves without a word; and that any values a key splits
// into come back from their joining.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settingsOptions.h"
#include "app/settingsText.h"
#include "invariant.h"

namespace {

constexpr char File[] = "outputs.ini";

bool trimmed(std::string_view text)
{
    return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

void checkText(std::string_view text)
{
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    const settings::ReadText read = settings::ReadSettingsText(text);
    int last = 0;
    for (const settings::Entry& entry : read.entries) {
        if (entry.line <= last || entry.line > lines)
            invariantBroken("an entry out of order or beyond the text");
        last = entry.line;
        if (entry.key.empty() || entry.key.find('=') != std::string::npos || !trimmed(entry.key) ||
            !trimmed(entry.value) || (entry.key + entry.value).find('\n') != std::string::npos)
            invariantBroken("a key or value with blanks around it, or an equals sign or line end in a key");
        for (const settings::ValueCommas commas :
             {settings::ValueCommas::Separate, settings::ValueCommas::AfterUniverses}) {
            const settings::SplitResult split = settings::SplitValues(entry.value, commas);
            if (!split.fault.empty())
                continue;
            if (settings::SplitValues(settings::JoinValues(split.values, commas), commas).values != split.values)
                invariantBroken("joined values that split otherwise");
        }
    }
    for (const settings::TextFault& fault : read.faults)
        if (fault.line < 1 || fault.line > lines || fault.reason.empty())
            invariantBroken("a fault beyond the text or without its reason");
}

void checkMessages(const std::vector<std::string>& messages)
{
    const std::string start = "Settings: " + std::string(File) + " line ";
    for (const std::string& message : messages) {
        if (message.rfind(start, 0) != 0)
            invariantBroken("a message that does not name the file and the line");
        if (std::any_of(message.begin(), message.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            invariantBroken("a control character in a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkText(text);

    const settings::FileOptions file = settings::ReadFileOptions(text, File);
    checkMessages(file.messages);
    const settings::MergedOptions merged = settings::MergeOptions(file, {}, File);
    if (merged.wrongUse)
        invariantBroken("a settings file alone is wrong use");
    checkMessages(merged.messages);
    const BridgeOptions& options = merged.options;
    if (options.interfaces.size() > 16 || options.sacn.interfaces.size() > 16 ||
        options.artnet.interfaces.size() > 16 || options.sacn.unicast.size() > 64 ||
        options.artnet.unicast.size() > 64 || options.usb.interfaces.size() > 16)
        invariantBroken("a file that starts more interfaces or receivers than an output takes");

    const settings::SettingsText written = settings::SettingsTextOf(merged.options);
    if (!written.fault.empty())
        invariantBroken("the options a file gave cannot be written");
    const settings::FileOptions again = settings::ReadFileOptions(written.text, File);
    const settings::MergedOptions back = settings::MergeOptions(again, {}, File);
    if (!again.messages.empty() || !back.messages.empty() || back.wrongUse || !(back.options == merged.options))
        invariantBroken("the options written do not read back as themselves");
    return 0;
}
