#include "app/showPlayersList.h"

#include <cmath>
#include <string>

ui::ListView::Row ShowPlayerRow(const ListedShowPlayer& player)
{
    using Role = ListedShowPlayer::Role;
    return {player.address,
            player.role == Role::Main ? "main" : player.role == Role::Backup ? "backup" : "",
            player.live ? "live" : "silent", std::to_string(std::lround(player.framesPerSecond))};
}

ShowPlayersList::ShowPlayersList(ui::Container& page, const ui::Bounds& b)
    : LabelledList(page, b, "Show &players:", {{"Address", 96}, {"Role", 50}, {"State", 46}, {"Frames/s", 52}})
{
}
