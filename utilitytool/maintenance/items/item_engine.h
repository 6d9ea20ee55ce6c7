#pragma once
// The setting items' registry and handler contract, and the one engine that
// runs every item row.
//
// A handler is called with direction 0 (show: the row's value and unit
// texts are set from the record; the value only while the record is valid)
// or 1 (parse: the value cell's text is checked and stored). It answers 1
// when done and 0 when the text was refused; a refusal has shown its error
// box (ShowItemError) and stored nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utilitytool/maintenance/items/item_dialog.h"
#include "utilitytool/maintenance/items/item_spec.h"

namespace qvk::utility::items {

inline constexpr int kShow = 0;
inline constexpr int kParse = 1;
inline constexpr int kValueColumn = 1;

// Every item row of the older set (no node lists them): the first
// kOlderItemsBeforeTree are registered before the tree's items, the rest
// after them.
std::span<const ItemSpec> OlderItemRows();
inline constexpr size_t kOlderItemsBeforeTree = 157;
// The rows of the items that the nodes list (the clean-information items
// have none).
std::span<const ItemSpec> TreeItemRows();
// The row of `key`, or null.
const ItemSpec* FindItemRow(int32_t key);

// The engine: shows or parses one row of the current node.
int RunSettingItem(ItemDialog& dialog, const ItemSpec& item, int direction, int row,
                   std::u16string& text);

// Empties the registry, then registers the older set's first pairs, the
// tree's items, and the older set's last pair; a key already present keeps
// its first entry.
void RegisterSettingItems(ItemDialog& dialog);

// 0 for a direction above 1; 1 for a key without a handler; else the
// handler's answer.
int CallItemHandler(ItemDialog& dialog, int32_t key, int row, int direction);

// What a row's value is shown from: a record and the dialog's state beside
// it.
struct ValueSource {
  const SettingsRecord& record;
  uint32_t language;
  uint32_t laminatorState;
  uint32_t passwordRevealed;
};
ValueSource SourceOf(const ItemDialog& dialog);

// The check beside each codec's show and parse, pure (no view, no box, no
// store): true when the source holds a value that the row's parse would
// take back from its own shown text (a row whose parse reads no cell takes
// any), and, for a choice item, one of the values its parse takes.
// `editor_kind` is the row's EditorKind.
bool HoldsAcceptedValue(const ValueSource& source, const ItemSpec& item, int64_t editor_kind);

// The current node's row: value emptied, unit set.
void ResetItemRow(ItemDialog& dialog, int row, std::u16string_view unit);

enum ItemErrorKind : int { kErrorBox = 0, kWarningBox = 1, kInformationBox = 2 };
// Formats text `text_id` with the row's name into `message` and shows it
// under the kind's caption; ids from kUtilityTextCount on show nothing.
// Always 0.
int ShowItemError(ItemDialog& dialog, int32_t text_id, int row, std::u16string& message, int kind);

// True when the text without its white space is one or more digits and dots.
bool IsDigitsAndDots(std::u16string_view text);
// Four numbers split at "." (automatic base, 0 to 255 each; the fourth is the
// rest of the text) into the outputs, first number first; 0 and the outputs
// untouched on failure.
int ParseDottedAddress(std::u16string_view text, uint8_t* first, uint8_t* second, uint8_t* third,
                       uint8_t* fourth);
// Six hexadecimal fields split at "-" (one or two characters each, the last
// read for its first two) into the outputs; 0 and the outputs untouched on
// failure.
int ParseMacAddress(std::u16string_view text, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                    uint8_t* b5, uint8_t* b6);

// The texts of a choice list in the dialog's language.
std::u16string ChoiceString(const ItemDialog& dialog, ChoiceText text);
// The utility's text `id` in the dialog's language (LoadUiString's rule).
std::u16string LoadItemText(const ItemDialog& dialog, int32_t id);

// The 29 ribbon type names by index.
std::span<const char16_t* const> RibbonTypeNames();

}  // namespace qvk::utility::items
