#pragma once
// The item texts: which text of the utility's table names each node code,
// item key and description key. BuildItemTextMap enters every key with its
// text in the dialog's language (an empty text when the table lacks it).
#include <cstddef>
#include <cstdint>
#include <span>

#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility::items {

struct TextPair {
  int32_t key;
  int32_t textId;
};
// Keys first_key to last_key take the texts first_text onwards.
struct TextRange {
  int32_t firstKey;
  int32_t lastKey;
  int32_t firstText;
};

inline constexpr size_t kItemTextMapKeys = 618;
inline constexpr size_t kItemTextChars = 1279;  // the most a text map entry keeps

// The node codes and the tree's item and description keys.
std::span<const TextPair> TreeTextPairs();
// The older item set's keys and description keys, and status codes.
std::span<const TextRange> FurtherTextRanges();

void BuildItemTextMap(ItemDialog& dialog);

// The text of `key`, or an empty text.
std::u16string ItemText(const ItemDialog& dialog, int64_t key);

}  // namespace qvk::utility::items
