/*
 * Shared helpers for controls that show a list of text items: moving by key, finding, placing,
 * copying and painting items. They keep no state of their own; the caller passes in the list, the
 * current index and the canvas. Indexes count from 0, and the searching and copying helpers answer
 * -1 on failure, while a key that moves nothing gives nullopt.
 */
#include "platform/ui/controls/item_list.h"

#include <algorithm>

#include "platform/text/text.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint_internal.h"

namespace qvk::ui {
namespace {

constexpr int32_t kItemPadding = 4;

}  // namespace

std::optional<int> ItemAfterKey(WPARAM key, int from, int count, int page) {
  if (count <= 0) return std::nullopt;
  // A page move keeps one row of the old page in view, and still moves by one when the page holds
  // a single row or none.
  const int step = std::max(1, page - 1);
  int to = 0;
  switch (key) {
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      to = from + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = count - 1;
      break;
    case VK_PRIOR:
      to = from - step;
      break;
    case VK_NEXT:
      to = from + step;
      break;
    default:
      return std::nullopt;
  }
  // Stops at the ends instead of wrapping: from 3 of 6 items with a page of 5, VK_NEXT aims at 7
  // and lands on 5. The early return for an empty list keeps the clamp's bounds in order.
  return std::clamp(to, 0, count - 1);
}

int32_t ListItemHeight(HWND control) { return FontOf(control).pixels + kItemPadding; }

// The items must already be in this same case-blind order; a text equal to existing ones goes
// after them.
size_t SortedInsertPosition(const ItemList& items, const std::u16string& text) {
  return static_cast<size_t>(
      std::upper_bound(items.begin(), items.end(), text,
                       [](const std::u16string& wanted, const ListItem& other) {
                         return text::CompareIgnoreCase(wanted, other.text) < 0;
                       }) -
      items.begin());
}

intptr_t FindItem(const ItemList& items, WPARAM start, LPARAM text, bool exact) {
  if (!text || items.empty()) return -1;
  const std::u16string wanted = text::FoldCase(reinterpret_cast<const char16_t*>(text));
  const auto count = static_cast<intptr_t>(items.size());
  const auto from = static_cast<intptr_t>(start);
  // The search begins after `start` and wraps, trying `start` itself last: with 3 items and start
  // 1 the order is 2, 0, 1. A start out of range, such as -1, begins at 0.
  const intptr_t first = (from < 0 || from >= count) ? 0 : from + 1;
  for (intptr_t step = 0; step < count; ++step) {
    const intptr_t index = (first + step) % count;
    const std::u16string item = text::FoldCase(items[static_cast<size_t>(index)].text);
    if (exact ? item == wanted : item.compare(0, wanted.size(), wanted) == 0) return index;
  }
  return -1;
}

// The buffer at `out` must have room for the text and a closing zero, which the returned length
// leaves out.
intptr_t CopyItemText(const ItemList& items, intptr_t index, LPARAM out) {
  if (!ValidItemIndex(items, index) || !out) return -1;
  const std::u16string& text = items[static_cast<size_t>(index)].text;
  auto* target = reinterpret_cast<char16_t*>(out);
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = 0;
  return static_cast<intptr_t>(text.size());
}

void PaintItem(Canvas& canvas, const RECT& fill, const RECT& text_place, std::u16string_view text,
               const PaintFont& font, bool selected, bool enabled) {
  if (selected) canvas.Fill(fill, GetSysColor(COLOR_HIGHLIGHT));
  // Grey wins over the highlight's text colour, so a disabled selected item is grey on the
  // highlight fill.
  const COLORREF color = !enabled   ? GetSysColor(COLOR_GRAYTEXT)
                         : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : GetSysColor(COLOR_WINDOWTEXT);
  TextStyle style = StyleFor(font, color);
  style.verticalCenter = true;
  canvas.Text(text_place, text, style);
}

void PaintItemRow(Canvas& canvas, const RECT& line, std::u16string_view text,
                  const PaintFont& font, bool selected, bool enabled) {
  PaintItem(canvas, line, {line.left + kTextMargin, line.top, line.right, line.bottom}, text, font,
            selected, enabled);
}

}  // namespace qvk::ui
