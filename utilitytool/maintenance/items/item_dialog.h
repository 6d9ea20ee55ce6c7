#pragma once
// ItemDialog: the part of the maintenance utility's main dialog that the
// setting items keep their data in (the settings record, the item tables,
// the rows of each node, the registry, the texts), and ItemListView, the
// seam through which they reach the dialog's windows: the value list
// (control 1002, a CEditAbleListCtrl), the description box (control 1003)
// and its message boxes. The main dialog owns one ItemDialog, which starts
// on the null view (NullItemListView: nothing shown, nothing read) and is
// given the dialog's view over its controls (DialogItemView) once the list
// exists; tests use an in-memory view.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utilitytool/maintenance/items/item_spec.h"
#include "utilitytool/maintenance/items/settings_record.h"

namespace qvk::utility::items {

// One row of the value list: columns 0 to 3.
struct ItemRow {
  std::u16string name;
  std::u16string value;
  std::u16string unit;
  std::u16string attribute;
};

enum EditorKind : int64_t { kReadOnlyEditor = 0, kEditBoxEditor = 1, kChoiceEditor = 2 };

// A node table entry.
struct SettingItem {
  int64_t key;
  int64_t descriptionKey;
  int64_t kind;  // EditorKind
  int64_t group;
};

struct ItemTable {
  std::span<const SettingItem> items;
  int64_t count = 0;
};

inline constexpr int kItemTableCount = 26;
inline constexpr int kMaxNodeCount = 14;

class ItemListView {
 public:
  virtual ~ItemListView() = default;

  virtual bool InsertColumn(int column, std::u16string_view heading, int width) = 0;
  virtual void DeleteAllItems() = 0;
  // A list item with the row's name, then its value, unit and attribute as
  // subitems 1 to 3; false when the list refused it.
  virtual bool InsertRow(int index, const ItemRow& row) = 0;
  virtual std::u16string CellText(int row, int column) const = 0;
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  // The width that fits the column's heading and cells.
  virtual void FitColumnToContent(int column) = 0;
  // CEditAbleListCtrl's MarkEditableCell, SetEditMode, SetComboChoices.
  virtual void MarkEditableCell(int column, int row, int editable) = 0;
  virtual void SetEditMode(int mode, std::span<const std::u16string> choices) = 0;
  virtual void SetComboChoices(int mode, std::span<const int> text_ids, int language) = 0;
  virtual void SetDescription(std::u16string_view text) = 0;
  // A message box owned by the main dialog: OK button, no icon.
  virtual void ShowMessage(std::u16string_view text, std::u16string_view caption) = 0;
};

// The view of an ItemDialog before it has a list: nothing is kept or
// shown, a column or row is refused, every cell is empty and 0 wide.
class NullItemView : public ItemListView {
 public:
  bool InsertColumn(int, std::u16string_view, int) override { return false; }
  void DeleteAllItems() override {}
  bool InsertRow(int, const ItemRow&) override { return false; }
  std::u16string CellText(int, int) const override { return {}; }
  int ColumnWidth(int) const override { return 0; }
  void SetColumnWidth(int, int) override {}
  void FitColumnToContent(int) override {}
  void MarkEditableCell(int, int, int) override {}
  void SetEditMode(int, std::span<const std::u16string>) override {}
  void SetComboChoices(int, std::span<const int>, int) override {}
  void SetDescription(std::u16string_view) override {}
  void ShowMessage(std::u16string_view, std::u16string_view) override {}
};
// The one null view every ItemDialog starts on.
ItemListView& NullItemListView();

// An ItemListView without windows, for running the items away from the
// list: every column and row is taken, every cell reads as `typed`,
// nothing is kept or shown.
class DetachedItemView final : public NullItemView {
 public:
  static constexpr int kColumnWidth = 60;
  std::u16string typed;

  bool InsertColumn(int, std::u16string_view, int) override { return true; }
  bool InsertRow(int, const ItemRow&) override { return true; }
  std::u16string CellText(int, int) const override { return typed; }
  int ColumnWidth(int) const override { return kColumnWidth; }
};

struct ItemDialog;
using SettingItemHandler = int (*)(ItemDialog& dialog, const ItemSpec& item, int direction, int row,
                                   std::u16string& text);
struct RegisteredItem {
  const ItemSpec* item;
  SettingItemHandler handler;
};
using SettingItemRegistry = std::map<int32_t, RegisteredItem>;
using ItemTextMap = std::map<int32_t, std::u16string>;

struct ItemDialog {
  ItemDialog() : view(&NullItemListView()) {}
  explicit ItemDialog(ItemListView& list_view) : view(&list_view) {}

  ItemListView* view;  // swapped by the owner; never null
  SettingsRecord record;
  uint32_t recordValid = 0;
  uint32_t serverLayout = 0;
  uint32_t language = 1033;  // 1033 or 2052
  int32_t currentNode = 0;
  uint32_t laminatorState = 0;
  uint32_t passwordRevealed = 0;
  uint64_t unavailableGroups = 0;  // groups the shell could not reach; their items are hidden

  SettingItemRegistry registry;
  ItemTextMap textMap;

  std::array<ItemTable, kItemTableCount> itemTables{};
  int32_t nodeCount = 0;
  std::array<int32_t, kMaxNodeCount> nodeCodes{};
  std::map<int32_t, const ItemTable*> nodeTables;
  std::map<int32_t, int64_t> nodeItemCounts;
  std::map<int32_t, std::u16string> clientDescriptions;
  std::map<int32_t, std::u16string> serverDescriptions;
  uint64_t allGroups = 0;

  std::map<int32_t, std::vector<ItemRow>> nodeRows;  // by node index
  std::vector<SettingItem> visibleItems;

  // The current node's rows, or null before the node was first listed.
  std::vector<ItemRow>* CurrentRows();
  // The current node's row `row`, or null.
  ItemRow* CurrentRow(int row);
};

}  // namespace qvk::utility::items
