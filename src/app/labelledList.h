// A list with its label above it, as the Sources page of the Outputs dialog shows what it hears:
// a row of each item, shown anew each time. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

struct LabelledList {
    // The label takes the top of `b`, the list the rest.
    LabelledList(ui::Container& page, const ui::Bounds& b, const std::string& caption,
                 const std::vector<ui::ListView::Column>& columns);

    template <typename Item>
    void show(const std::vector<Item>& items, ui::ListView::Row (*rowOf)(const Item&))
    {
        std::vector<ui::ListView::Row> rows;
        for (const Item& item : items)
            rows.push_back(rowOf(item));
        list.setRows(rows);
    }

    ui::Label label;
    ui::ListView list;
};
