#pragma once
// The value list: the rows of the selected node (name, value, unit and
// attribute columns), the editable cells, the choice lists of the choice
// rows, and the parse pass that takes the edited cells back into the
// settings record before a write.
//
// Results: FillItemList false when the node is not in the maps or a row
// could not be inserted; FillItemRows and RefreshItemList 0 at the first
// refused row (its handler has shown the error box).
#include <cstdint>
#include <span>
#include <string>

#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility::items {

inline constexpr int kItemColumnWidth = 140;  // columns 0 and 1
inline constexpr int kUnitColumnWidth = 60;   // columns 2 and 3
inline constexpr int kColumnCount = 4;
inline constexpr int kFillRows = 0;
inline constexpr int kParseRows = 1;

// The start-up of the items, in the dialog's order: texts, node tables,
// registry, columns (false when a column cannot be inserted), maps, fields.
bool InitSettingItems(ItemDialog& dialog);

bool SetupItemListColumns(ItemDialog& dialog);
bool FillItemList(ItemDialog& dialog, int32_t node);
int FillItemRows(ItemDialog& dialog, std::span<const SettingItem> items, int64_t count, int mode);
int FillCleanRecordRows(ItemDialog& dialog, int flag, int start);
int FillCleanPeriodRows(ItemDialog& dialog, int flag, int start);
// The fillers of the node codes 442 (clean period and clean record rows in
// one list) and 246 (six card types, each with the node's items).
int FillCleanInfoRows(ItemDialog& dialog);
int FillCardTypeRows(ItemDialog& dialog, std::span<const SettingItem> items, int64_t count,
                     int mode);
int RefreshItemList(ItemDialog& dialog, int32_t node);
int MarkChangedRows(ItemDialog& dialog, int32_t node);
int SetItemChoices(ItemDialog& dialog, int32_t key);

// The items' part of a tree selection: the node becomes current, the
// password is hidden again, the node is listed and the description box
// emptied (the shell starts its settings read around it).
void SelectItemNode(ItemDialog& dialog, int32_t node);
// A row selected in the value list: its description, its cell editor, and
// for the WiFi password row the reveal (the list is filled once more).
void SelectItemRow(ItemDialog& dialog, int row);

// The choices the cell editor offers for a key: text ids resolved by the
// editor, or ready texts.
struct EditorChoices {
  std::span<const int32_t> keys;
  std::span<const int> textIds;            // resolved in the dialog's language
  std::span<const char16_t* const> fixed;  // ready texts, the same in every language
  bool loaded = false;                     // text_ids are loaded and handed as ready texts
};
std::span<const EditorChoices> EditorChoiceTable();
const EditorChoices* FindEditorChoices(int32_t key);
// The key whose choices are "0" and the present card count.
inline constexpr int32_t kCardCountItem = 256;

}  // namespace qvk::utility::items
