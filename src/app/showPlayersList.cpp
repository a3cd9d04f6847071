#include "app/showPlayersList.h"

#include <cmath>
#include <string>

namespace {

constexpr int LabelHeight = 18;

}  // namespace

ui::ListView::Row ShowPlayerRow(const ListedShowPlayer& player)
{
    using Role = ListedShowPlayer::Role;
    return {player.address,
            player.role == Role::Main ? "main" : player.role == Role::Backup ? "backup" : "",
            player.live ? "live" : "silent", std::to_string(std::lround(player.framesPerSecond))};
}

ShowPlayersList::ShowPlayersList(ui::Container& page, const ui::Bounds& b)
    : label(page, {b.left, b.top, b.width, 13}, "Show &players:"),
      list(page, {b.left, b.top + LabelHeight, b.width, b.height - LabelHeight},
           {{"Address", 96}, {"Role", 50}, {"State", 46}, {"Frames/s", 52}})
{
    label.setBuddy(list);
}

void ShowPlayersList::show(const std::vector<ListedShowPlayer>& players)
{
    std::vector<ui::ListView::Row> rows;
    for (const ListedShowPlayer& player : players)
        rows.push_back(ShowPlayerRow(player));
    list.setRows(rows);
}
