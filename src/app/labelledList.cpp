/*
 * Places a label over its list within the given bounds and ties the two.
 */
#include "app/labelledList.h"

namespace {

// Bounds 100 high leave the list 82.
constexpr int LabelHeight = 18;

}  // namespace

LabelledList::LabelledList(ui::Container& page, const ui::Bounds& b, const std::string& caption,
                           const std::vector<ui::ListView::Column>& columns)
    : label(page, {b.left, b.top, b.width, 13}, caption),
      list(page, {b.left, b.top + LabelHeight, b.width, b.height - LabelHeight}, columns)
{
    label.setBuddy(list);
}
