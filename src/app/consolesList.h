// The consoles on the Sources page of the Outputs dialog, beside the merge's options: each source
// of an input universe, live or lost, with the channels it holds in the merge now, as the outputs'
// status gives them once a second (the live ones first). GUI thread only.
#pragma once

#include <vector>

#include "app/labelledList.h"
#include "app/outputsStatus.h"

// One row of the list: its name ("(sACN)" or "(Art-Net)" where it has none), "11 to 1" (its
// universe or Port-Address and the show's universe it feeds), its priority ("per channel" beside
// it where it sends them), "live" or "lost", the channels it holds, and its CID (sACN) or address
// (Art-Net), last, as the list is narrow.
ui::ListView::Row ConsoleRow(const ConsoleSourceStatus& console);

struct ConsolesList : LabelledList {
    ConsolesList(ui::Container& page, const ui::Bounds& b);
    void show(const std::vector<ConsoleSourceStatus>& consoles) { LabelledList::show(consoles, ConsoleRow); }
};
