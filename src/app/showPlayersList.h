// The show players on the Sources page of the Outputs dialog, beside their options: each address
// heard from, and the main and the backup before they are, with its role, whether it is live or
// silent and its frames a second, as the owner lists them once a second. GUI thread only.
#pragma once

#include <vector>

#include "app/labelledList.h"
#include "intake/showPlayerGate.h"

// One row of the list: address, "main", "backup" or nothing, "live" or "silent", frames a second.
ui::ListView::Row ShowPlayerRow(const ListedShowPlayer& player);

struct ShowPlayersList : LabelledList {
    ShowPlayersList(ui::Container& page, const ui::Bounds& b);
    void show(const std::vector<ListedShowPlayer>& players) { LabelledList::show(players, ShowPlayerRow); }
};
