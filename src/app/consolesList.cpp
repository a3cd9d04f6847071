#include "app/consolesList.h"

#include <string>

namespace {

constexpr int LabelHeight = 18;

}  // namespace

ui::ListView::Row ConsoleRow(const ConsoleSourceStatus& console)
{
    return {console.name.empty() ? "(" + console.protocol + ")" : console.name,
            std::to_string(console.inputUniverse) + " to " + std::to_string(console.universe),
            std::to_string(console.priority) + (console.channelPriorities ? ", per channel" : ""),
            console.live ? "live" : "lost",
            std::to_string(console.channels),
            console.id};
}

ConsolesList::ConsolesList(ui::Container& page, const ui::Bounds& b)
    : label(page, {b.left, b.top, b.width, 13}, "&Consoles:"),
      list(page, {b.left, b.top + LabelHeight, b.width, b.height - LabelHeight},
           {{"Name", 62}, {"Universe", 48}, {"Priority", 44}, {"State", 32}, {"Channels", 52},
            {"CID or address", 230}})
{
    label.setBuddy(list);
}

void ConsolesList::show(const std::vector<ConsoleSourceStatus>& consoles)
{
    std::vector<ui::ListView::Row> rows;
    for (const ConsoleSourceStatus& console : consoles)
        rows.push_back(ConsoleRow(console));
    list.setRows(rows);
}
