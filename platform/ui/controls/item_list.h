#pragma once
// The item lists the combo box and the list box share: texts with their item
// data, sorted inserts and searches that ignore case, as both classes answer
// them. Only the layer's own sources include this.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
};
using ItemList = std::vector<ListItem>;

// One item's line: the control's font and a little room.
int32_t ListItemHeight(HWND control);

inline bool ValidItemIndex(const ItemList& items, intptr_t index) {
  return index >= 0 && static_cast<size_t>(index) < items.size();
}
// Where a sorted list takes `text`: after every item that does not sort above it.
size_t SortedInsertPosition(const ItemList& items, const std::u16string& text);
// The first item after `start` (-1 or out of range: from the top), wrapping,
// that begins with `text` (`exact`: that equals it), without regard to case;
// -1 when none does or `text` is null.
intptr_t FindItem(const ItemList& items, WPARAM start, LPARAM text, bool exact);
// Copies an item's text with its zero into `out`: its length, -1 for no item.
intptr_t CopyItemText(const ItemList& items, intptr_t index, LPARAM out);

}  // namespace qvk::ui
