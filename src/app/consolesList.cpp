/*
 * Turns a console's status into six texts, in the order of the six columns that the list is built
 * with, so a cell added or moved in one must be in the other too.
 */
#include "app/consolesList.h"

#include <string>

ui::ListView::Row ConsoleRow(const ConsoleSourceStatus& console)
{
    // Priority 100 with channel priorities reads "100, per channel".
    return {console.name.empty() ? "(" + console.protocol + ")" : console.name,
            std::to_string(console.inputUniverse) + " to " + std::to_string(console.universe),
            std::to_string(console.priority) + (console.channelPriorities ? ", per channel" : ""),
            console.live ? "live" : "lost",
            std::to_string(console.channels),
            console.id};
}

ConsolesList::ConsolesList(ui::Container& page, const ui::Bounds& b)
    : LabelledList(page, b, "&Consoles:",
                   {{"Name", 62}, {"Universe", 48}, {"Priority", 44}, {"State", 32}, {"Channels", 52},
                    {"CID or address", 230}})
{
}
