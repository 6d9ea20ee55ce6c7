#pragma once
// The item lists the combo box and the list box share: texts with their item
// data, sorted inserts and searches that ignore case, as both classes answer
// them; the move of a navigation key, which the list view takes too; and the
// painting of one item's row. Only the layer's own sources include this.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/paint_internal.h"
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

// The item a navigation key moves to from `from` (-1: none yet) among
// `count`, a page being `page` items: Up and Down one, Home and End the
// first and the last, PageUp and PageDown a page less one, each kept
// within the list. Nullopt for another key or an empty list.
std::optional<int> ItemAfterKey(WPARAM key, int from, int count, int page);

// An item as the lists and a combo box's field show it: `fill` in the
// highlight when selected, its text in `text_place` in the colour of its
// state (grey when disabled), vertically centred.
void PaintItem(Canvas& canvas, const RECT& fill, const RECT& text_place, std::u16string_view text,
               const PaintFont& font, bool selected, bool enabled);
// An item's row of a list: the row filled, the text a margin in.
void PaintItemRow(Canvas& canvas, const RECT& line, std::u16string_view text,
                  const PaintFont& font, bool selected, bool enabled);

}  // namespace qvk::ui
