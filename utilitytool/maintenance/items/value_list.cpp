/*
 * Turns the settings record into the rows of the value list and takes the cells back into the
 * record. FillItemList picks a filler by the node's code; the filler writes the rows kept for the
 * current node, and the named ones then go into the view. RefreshItemList runs the other way, from
 * the view's cells into the record, and needs the rows of an earlier fill. Row selection and
 * editable marks work on the visible items left by the last listing, so a node has to be made
 * current and listed before its rows are used.
 */
#include "utilitytool/maintenance/items/value_list.h"

#include <algorithm>
#include <vector>

#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility::items {
namespace {

constexpr int32_t kItemHeading = 81, kStatusHeading = 82, kAttributeHeading = 83,
                  kUnitsHeading = 87;
constexpr int32_t kReadWriteText = 84, kReadOnlyText = 85, kCurrentRecordText = 566;

// Card type configuration rows: six 4-byte records in the legacy area.
constexpr size_t kCardTypeRecords = 353;
constexpr int kCardTypeCount = 6;
constexpr int kFixedCardTypes = 3;  // the first three are never edited
constexpr int32_t kCardTypeItem = 247, kHeaterSpeedItem = 249, kHeaterOffsetItem = 251;
// The heater offset is stored as a signed byte and shown with the bias added: the limits 152 and
// 222 stand for the stored values -50 and 20.
constexpr int32_t kHeaterBias = 202, kHeaterLow = 152, kHeaterHigh = 222;
constexpr const char16_t* kCardTypeNames[] = {u"PVC",    u"PET",    u"PET-G",
                                              u"Card 1", u"Card 2", u"Card 3"};

// One shared group bit is enough to hide an item; an item whose group is 0 is never hidden.
bool Hidden(const ItemDialog& dialog, const SettingItem& item) {
  return (uint64_t(item.group) & dialog.unavailableGroups) != 0;
}

// Relies on the order of the editor kinds: those above kReadOnlyEditor can be written.
std::u16string Attribute(const ItemDialog& dialog, int64_t kind) {
  return LoadItemText(dialog, kind > kReadOnlyEditor ? kReadWriteText : kReadOnlyText);
}

// Each layout has its own map, keyed by node number. The result points into that map and is null
// for a node without a text.
const std::u16string* NodeDescription(const ItemDialog& dialog, int32_t node) {
  const auto& map = dialog.serverLayout ? dialog.serverDescriptions : dialog.clientDescriptions;
  const auto entry = map.find(node);
  return entry == map.end() ? nullptr : &entry->second;
}

// A node without a description empties the box, so the text of the node before does not stay.
void ShowNodeDescription(ItemDialog& dialog, int32_t node) {
  const std::u16string* description = NodeDescription(dialog, node);
  dialog.view->SetDescription(description ? *description : std::u16string());
}

// Gives the current node exactly `count` rows. Rows of another count are replaced by blank ones;
// rows of the right count keep their old texts until the filler writes over them.
std::vector<ItemRow>& RowsOf(ItemDialog& dialog, size_t count) {
  std::vector<ItemRow>& rows = dialog.nodeRows[dialog.currentNode];
  if (rows.size() != count) rows.assign(count, ItemRow{});
  return rows;
}

uint32_t CleanField(const ItemDialog& dialog, size_t offset) {
  return LoadLe(dialog.record.Block(kCleanInfoGroup), offset, 4);
}

std::u16string Number(uint32_t value) { return text::FormatW(u"%d", value); }

// The clean period rows at `start` of `rows`.
int FillCleanPeriodInto(ItemDialog& dialog, std::vector<ItemRow>& rows, size_t start) {
  const struct {
    int32_t key;
    size_t offset;
  } kRows[] = {{kCleanCountItem, kCleanCountOffset}, {kMaxPrintCountItem, kMaxPrintCountOffset}};
  // Refuses a row vector too short for both rows, before anything is written to it.
  if (rows.size() < start + std::size(kRows)) return 0;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    ItemRow& row = rows[start + i];
    row.name = ItemText(dialog, kRows[i].key);
    // Without a valid record the rows keep their names and attribute and show no value.
    row.value = dialog.recordValid ? Number(CleanField(dialog, kRows[i].offset)) : u"";
    row.unit.clear();
    row.attribute = Attribute(dialog, kReadOnlyEditor);
  }
  return 1;
}

// The number of clean records the record holds (0 to 10).
int CleanRecordCount(const ItemDialog& dialog) {
  const uint32_t count = CleanField(dialog, kCleanCountOffset);
  // Compares as unsigned before the cast, so a huge count also ends at 10 and cannot turn
  // negative.
  return count >= uint32_t(kCleanRecordSlots) ? kCleanRecordSlots : int(count);
}

// Lists the slots in storage order, not by age. The slots form a ring written over from slot 0
// after each ten cleanings, so the total count tells which one is newest.
void FillCleanRecordInto(ItemDialog& dialog, std::vector<ItemRow>& rows, size_t start) {
  const uint32_t count = CleanField(dialog, kCleanCountOffset);
  const uint32_t newest_slot = count % kCleanRecordSlots;
  // A count of 23 gives slot 3 as the next to write and so 2 as the newest; a count of 10 gives 0,
  // which wraps back to slot 9. A count of 0 would also give 9, which is why the callers check
  // ListHasRecords first.
  const int newest = newest_slot == 0 ? kCleanRecordSlots - 1 : int(newest_slot) - 1;
  const std::u16string name_format = ItemText(dialog, kCleanRecordItem);
  for (int i = 0; i < CleanRecordCount(dialog) && start + size_t(i) < rows.size(); ++i) {
    ItemRow& row = rows[start + size_t(i)];
    // The name text is itself a format that takes the slot number.
    row.name = text::FormatW(name_format.c_str(), i);
    if (i == newest) row.name = LoadItemText(dialog, kCurrentRecordText) + row.name;
    row.attribute = Attribute(dialog, kReadOnlyEditor);
    row.value = Number(CleanField(dialog, kCleanRecordsOffset + 4 * size_t(i)));
    row.unit.clear();
  }
}

bool ListHasRecords(const ItemDialog& dialog) {
  return dialog.recordValid && CleanField(dialog, kCleanCountOffset) != 0;
}

// Column 0 and 1 at least kItemColumnWidth, 2 and 3 at least kUnitColumnWidth.
void SetColumnWidths(ItemDialog& dialog) {
  dialog.view->SetColumnWidth(2, kUnitColumnWidth);
  dialog.view->SetColumnWidth(3, kUnitColumnWidth);
  dialog.view->SetColumnWidth(0, kItemColumnWidth);
  dialog.view->SetColumnWidth(1, kItemColumnWidth);
}

// Fitting a column to its content may also make it narrower, so the width from before is put back
// in that case. The columns can only grow here.
void WidenColumnsToContent(ItemDialog& dialog) {
  for (int column = 0; column < kColumnCount; ++column) {
    const int before = dialog.view->ColumnWidth(column);
    dialog.view->FitColumnToContent(column);
    if (dialog.view->ColumnWidth(column) < before) dialog.view->SetColumnWidth(column, before);
  }
}

// The item behind a list row, or null where there is none. It points into visibleItems, so the
// next FillItemList makes it invalid.
const SettingItem* RowItem(const ItemDialog& dialog, int row) {
  if (dialog.visibleItems.empty() || row < 0) return nullptr;
  // One item stands for the whole run of clean records, so each row of that node leads to it.
  if (NodeCode(dialog, dialog.currentNode) == kCleanRecordNode) return &dialog.visibleItems.front();
  if (size_t(row) >= dialog.visibleItems.size()) return nullptr;
  return &dialog.visibleItems[size_t(row)];
}

// Formats one field of a card type's record and sets the unit that goes with it; an unknown key
// clears both.
std::u16string CardTypeValue(const ItemDialog& dialog, int32_t key, int type,
                             std::u16string* unit) {
  const uint8_t* record = &dialog.record.legacy[kCardTypeRecords + 4 * size_t(type)];
  switch (key) {
    case kCardTypeItem:
      unit->clear();
      // A type byte without a name in the table is shown as its number, so 9 appears as "9".
      return record[0] < kCardTypeCount ? std::u16string(kCardTypeNames[record[0]])
                                        : text::FormatW(u"%d", record[0]);
    case kHeaterSpeedItem:
      *unit = u"mm/sec";
      // The byte is read as signed: 0xF6 is shown as -10.
      return text::FormatW(u"%d", int8_t(record[1]));
    case kHeaterOffsetItem:
      *unit = u"\u2103";
      // A stored 0xCE is -50 and is shown as 152.
      return text::FormatW(u"%d", int8_t(record[2]) + kHeaterBias);
    default:
      unit->clear();
      return {};
  }
}

}  // namespace

bool InitSettingItems(ItemDialog& dialog) {
  BuildItemTextMap(dialog);
  BuildNodeDescriptions(dialog);
  RegisterSettingItems(dialog);
  // The only step whose failure is reported; the parameter blocks are then not mapped and the
  // fields not reset.
  if (!SetupItemListColumns(dialog)) return false;
  MapNodeParameterBlocks(dialog);
  ResetSettingsFields(dialog);
  return true;
}

bool SetupItemListColumns(ItemDialog& dialog) {
  const struct {
    int32_t heading;
    int width;
  } kColumns[] = {{kItemHeading, kItemColumnWidth},
                  {kStatusHeading, kItemColumnWidth},
                  {kUnitsHeading, kUnitColumnWidth},
                  {kAttributeHeading, kUnitColumnWidth}};
  for (int column = 0; column < kColumnCount; ++column) {
    const char16_t* heading = FindUiString(kColumns[column].heading, dialog.language);
    // A heading without a text in this language still gets its column, with an empty heading, so
    // the column numbers stay fixed.
    if (!dialog.view->InsertColumn(column, heading ? heading : u"", kColumns[column].width))
      return false;
  }
  return true;
}

// The tables are looked up by `node`, but the rows are stored and read under currentNode. The
// caller therefore makes the node current first, as SelectItemNode does.
bool FillItemList(ItemDialog& dialog, int32_t node) {
  // Emptied before the lookup, so an unknown node leaves an empty list behind the false result.
  dialog.view->DeleteAllItems();
  const auto table = dialog.nodeTables.find(node);
  const auto count = dialog.nodeItemCounts.find(node);
  if (table == dialog.nodeTables.end() || count == dialog.nodeItemCounts.end()) return false;
  // A node without items ends here, with visibleItems still those of the node listed before.
  if (count->second == 0) {
    ShowNodeDescription(dialog, node);
    return true;
  }
  const std::span<const SettingItem> items = table->second->items.first(
      std::min<size_t>(size_t(count->second), table->second->items.size()));
  dialog.visibleItems.clear();
  for (const SettingItem& item : items) {
    if (!Hidden(dialog, item)) dialog.visibleItems.push_back(item);
  }
  int filled = 0;
  switch (NodeCode(dialog, node)) {
    case kCleanRecordNode:
      filled = FillCleanRecordRows(dialog, 0, 0);
      break;
    case kCleanPeriodNode:
      filled = FillCleanPeriodRows(dialog, 0, 0);
      break;
    case kCleanInfoNode:
      filled = FillCleanInfoRows(dialog);
      break;
    case kCardTypeConfigNode:
      filled = FillCardTypeRows(dialog, dialog.visibleItems, int64_t(dialog.visibleItems.size()),
                                kFillRows);
      break;
    default:
      filled =
          FillItemRows(dialog, dialog.visibleItems, int64_t(dialog.visibleItems.size()), kFillRows);
  }
  // Back to the least widths before the fit further down; otherwise one long value would leave the
  // columns wide for the nodes listed after it.
  SetColumnWidths(dialog);
  // A filler with nothing to list is no error: the list stays empty and the result is true.
  if (!filled) return true;
  int index = 0;
  for (const ItemRow& row : dialog.nodeRows[dialog.currentNode]) {
    // Unnamed rows, such as the slots without a clean record yet, are left out. The index counts
    // only inserted rows, so the view gets positions without gaps.
    if (row.name.empty()) continue;
    if (!dialog.view->InsertRow(index++, row)) return false;
  }
  // Has to follow the inserts, since the fit measures the cells.
  WidenColumnsToContent(dialog);
  MarkChangedRows(dialog, node);
  ShowNodeDescription(dialog, node);
  return true;
}

// Works in both directions over the same walk: fill mode lets each item's handler show its value,
// parse mode lets it take the cell back. A refused row ends the pass with 0, and what the rows
// before it stored stays in the record.
int FillItemRows(ItemDialog& dialog, std::span<const SettingItem> items, int64_t count, int mode) {
  if (mode != kFillRows && mode != kParseRows) return 1;
  const size_t n = std::min<size_t>(items.size(), count < 0 ? 0 : size_t(count));
  // Without rows from an earlier fill there are no cells to read, so the parse fails before it
  // touches the record.
  if (mode == kParseRows && !dialog.nodeRows.contains(dialog.currentNode)) return 0;
  if (!dialog.nodeRows.contains(dialog.currentNode)) dialog.nodeRows[dialog.currentNode].resize(n);
  int row = 0;
  for (const SettingItem& item : items.first(n)) {
    if (Hidden(dialog, item)) continue;
    // Counts visible items only. A fill gets the filtered items and a parse the whole table, yet
    // both arrive at the same row: with the second of three items hidden, the third is row 1
    // either way.
    const int j = row++;
    if (mode == kParseRows) {
      if (!CallItemHandler(dialog, int32_t(item.key), j, kParse)) return 0;
      continue;
    }
    ItemRow* shown = dialog.CurrentRow(j);
    const std::u16string name = ItemText(dialog, item.key);
    if (!shown || name.empty()) continue;
    shown->name = name;
    shown->attribute = Attribute(dialog, item.kind);
    if (!CallItemHandler(dialog, int32_t(item.key), j, kShow)) return 0;
  }
  return 1;
}

int FillCleanRecordRows(ItemDialog& dialog, int flag, int start) {
  if (flag != 0 || !ListHasRecords(dialog)) return 0;
  // The size follows the record count, so rows beyond a smaller count are dropped.
  std::vector<ItemRow>& rows = RowsOf(dialog, size_t(start + CleanRecordCount(dialog)));
  FillCleanRecordInto(dialog, rows, size_t(start));
  return 1;
}

int FillCleanPeriodRows(ItemDialog& dialog, int flag, int start) {
  if (flag != 0) return 0;
  // Drops the old rows, so the two period rows start blank on each fill.
  dialog.nodeRows.erase(dialog.currentNode);
  return FillCleanPeriodInto(dialog, RowsOf(dialog, size_t(start) + 2), size_t(start));
}

int FillCleanInfoRows(ItemDialog& dialog) {
  const size_t period_rows = dialog.itemTables[kCleanPeriodTable].items.size();
  const size_t record_items = dialog.itemTables[kCleanRecordTable].items.size();
  std::vector<ItemRow>& rows = dialog.nodeRows[dialog.currentNode];
  // Two period items and one record item give 2 + 10 * 1 = 12 rows. Room is made for all ten
  // slots; those not filled stay unnamed.
  if (rows.empty()) rows.resize(period_rows + size_t(kCleanRecordSlots) * record_items);
  if (!FillCleanPeriodInto(dialog, rows, 0)) return 0;
  if (!ListHasRecords(dialog)) return 0;
  FillCleanRecordInto(dialog, rows, period_rows);
  return 1;
}

// Lays the node's items out once per card type, so item j of a type is row type * n + j: with
// three items, the last one of type 5 is row 17. Filling and parsing both use this numbering.
int FillCardTypeRows(ItemDialog& dialog, std::span<const SettingItem> items, int64_t count,
                     int mode) {
  const size_t n = std::min<size_t>(items.size(), count < 0 ? 0 : size_t(count));
  const auto existing = dialog.nodeRows.find(dialog.currentNode);
  if (mode == kParseRows) {
    // The row numbers only hold for the item count that the rows were filled with; 18 rows made
    // from three items are refused when the call brings two.
    if (existing == dialog.nodeRows.end() || existing->second.size() != kCardTypeCount * n)
      return 0;
    for (int type = 0; type < kCardTypeCount; ++type) {
      uint8_t* record = &dialog.record.legacy[kCardTypeRecords + 4 * size_t(type)];
      for (size_t j = 0; j < n; ++j) {
        if (items[j].kind <= kReadOnlyEditor) continue;
        const int row = type * int(n) + int(j);
        std::u16string text = dialog.view->CellText(row, 1);
        const int32_t value = text::StrToL(text, nullptr, 0);
        if (items[j].key == kHeaterSpeedItem) {
          record[1] = static_cast<uint8_t>(value);
        } else if (items[j].key == kHeaterOffsetItem) {
          // The range is checked on the shown value, before the bias comes off: 222 is stored as
          // 20, while 223 shows the error box and ends the parse. Records handled before that keep
          // their new bytes.
          if (value < kHeaterLow || value > kHeaterHigh) {
            return ShowItemError(dialog, kTextOutOfRange, row, text, kErrorBox);
          }
          record[2] = static_cast<uint8_t>(value - kHeaterBias);
        }
      }
    }
    return 1;
  }
  if (mode != kFillRows) return 1;
  std::vector<ItemRow>& rows = dialog.nodeRows[dialog.currentNode];
  if (rows.empty()) rows.resize(kCardTypeCount * n);
  for (int type = 0; type < kCardTypeCount; ++type) {
    for (size_t j = 0; j < n && type * n + j < rows.size(); ++j) {
      ItemRow& row = rows[type * n + j];
      row.name = ItemText(dialog, items[j].key);
      // The first three types are shown as read-only whatever the item's kind says.
      row.attribute = Attribute(dialog, type < kFixedCardTypes ? kReadOnlyEditor : items[j].kind);
      // Called even for an invalid record because it also sets the unit, which stays visible
      // beside the blank value.
      const std::u16string value = CardTypeValue(dialog, int32_t(items[j].key), type, &row.unit);
      row.value = dialog.recordValid ? value : u"";
    }
  }
  return 1;
}

int RefreshItemList(ItemDialog& dialog, int32_t node) {
  const auto table = dialog.nodeTables.find(node);
  const auto count = dialog.nodeItemCounts.find(node);
  if (table == dialog.nodeTables.end() || count == dialog.nodeItemCounts.end()) return 0;
  if (NodeCode(dialog, node) == kCardTypeConfigNode) {
    // The whole table is passed, not the visible items; the rows that the cells are checked
    // against are those of the current node.
    return FillCardTypeRows(dialog, table->second->items, count->second, kParseRows);
  }
  return FillItemRows(dialog, table->second->items, count->second, kParseRows);
}

// Compares no values: it tells the view for each row whether its value cell can be edited, going
// by the item's kind and, for card types, by the type as well.
int MarkChangedRows(ItemDialog& dialog, int32_t node) {
  if (NodeCode(dialog, node) == kCardTypeConfigNode) {
    const size_t n = dialog.visibleItems.size();
    for (int type = 0; type < kCardTypeCount; ++type) {
      for (size_t j = 0; j < n; ++j) {
        const bool editable =
            type >= kFixedCardTypes && dialog.visibleItems[j].kind > kReadOnlyEditor;
        dialog.view->MarkEditableCell(kValueColumn, type * int(n) + int(j), editable ? 1 : 0);
      }
    }
    return 1;
  }
  for (size_t i = 0; i < dialog.visibleItems.size(); ++i) {
    dialog.view->MarkEditableCell(kValueColumn, int(i),
                                  dialog.visibleItems[i].kind > kReadOnlyEditor);
  }
  return 1;
}

// Hands the cell editor its choices, either as ready texts or as text ids that the view resolves.
// A key without choices returns 1 and leaves the editor as it was.
int SetItemChoices(ItemDialog& dialog, int32_t key) {
  std::vector<std::u16string> ready;
  if (key == kCardCountItem) {
    const ItemSpec* item = FindItemRow(key);
    ready = {u"0", text::FormatW(
                       u"%d", LoadLe(dialog.record.legacy, item->field.offset, item->field.width))};
  } else if (const ItemSpec* item = FindItemRow(key);
             item && item->codec == Codec::kRibbonName && !(item->flags & kReadOnly)) {
    // Reached only for ribbon items that can be written; a read-only one goes on to the choice
    // table.
    for (const char16_t* name : RibbonTypeNames()) ready.emplace_back(name);
  } else if (const EditorChoices* choices = FindEditorChoices(key)) {
    if (!choices->fixed.empty()) {
      ready.assign(choices->fixed.begin(), choices->fixed.end());
    } else if (choices->loaded) {
      for (const int id : choices->textIds) ready.push_back(LoadItemText(dialog, id));
    } else {
      dialog.view->SetComboChoices(1, choices->textIds, int(dialog.language));
      return 1;
    }
  } else {
    return 1;
  }
  dialog.view->SetEditMode(1, ready);
  return 1;
}

void SelectItemNode(ItemDialog& dialog, int32_t node) {
  // Set before the fill, which stores and reads the rows under the current node.
  dialog.currentNode = node;
  // Also before the fill, so that the password row is listed hidden again.
  dialog.passwordRevealed = 0;
  FillItemList(dialog, node);
  // Comes last because the fill has just put the node's own description into the box.
  dialog.view->SetDescription(u"");
}

void SelectItemRow(ItemDialog& dialog, int row) {
  const SettingItem* item = RowItem(dialog, row);
  if (!item) return;
  std::u16string name = ItemText(dialog, item->key);
  std::u16string description = ItemText(dialog, item->descriptionKey);
  if (NodeCode(dialog, dialog.currentNode) == kCleanRecordNode) {
    // Both texts of a clean record are formats that take the row number.
    name = text::FormatW(name.c_str(), row);
    description = text::FormatW(description.c_str(), row);
  }
  dialog.view->SetDescription(text::FormatW(u"%s:\r\n\r\n  %s", name.c_str(), description.c_str()));
  // Other kinds leave the editor's mode untouched.
  if (item->kind == kChoiceEditor) {
    SetItemChoices(dialog, int32_t(item->key));
  } else if (item->kind == kEditBoxEditor) {
    dialog.view->SetEditMode(0, {});
  }
  // The flag lets the refill happen only once, so text typed into a revealed password row survives
  // selecting it again. It is set before the refill, which reads it, and `item` must not be used
  // after that.
  if (item->descriptionKey == kPasswordDescriptionKey && !dialog.passwordRevealed) {
    dialog.passwordRevealed = 1;
    FillItemList(dialog, dialog.currentNode);
  }
}

}  // namespace qvk::utility::items
