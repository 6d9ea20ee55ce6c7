#pragma once
// Tests: an in-memory ItemListView (the value list, the description box and
// the message boxes as plain data) and a dialog over it, started as the main
// dialog starts its items.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/testing/host_root_fixture.h"
#include "utilitytool/maintenance/items/item_dialog.h"
#include "utilitytool/maintenance/items/value_list.h"

namespace qvk::utility::items {

class InMemoryItemView : public ItemListView {
 public:
  struct Message {
    std::u16string text;
    std::u16string caption;
  };

  bool InsertColumn(int column, std::u16string_view heading, int width) override {
    if (column != int(headings.size())) return false;
    headings.emplace_back(heading);
    widths.push_back(width);
    return true;
  }
  void DeleteAllItems() override { cells.clear(); }
  bool InsertRow(int index, const ItemRow& row) override {
    if (index != int(cells.size())) return false;
    cells.push_back({row.name, row.value, row.unit, row.attribute});
    return true;
  }
  std::u16string CellText(int row, int column) const override {
    if (row < 0 || size_t(row) >= cells.size() || column < 0 || column >= 4) return {};
    return cells[size_t(row)][size_t(column)];
  }
  int ColumnWidth(int column) const override { return widths.at(size_t(column)); }
  void SetColumnWidth(int column, int width) override { widths.at(size_t(column)) = width; }
  // Eight pixels a character and a margin, heading included.
  void FitColumnToContent(int column) override {
    size_t longest = headings.at(size_t(column)).size();
    for (const auto& row : cells) longest = std::max(longest, row[size_t(column)].size());
    widths.at(size_t(column)) = int(longest) * 8 + 12;
  }
  void MarkEditableCell(int column, int row, int editable) override {
    editableRows[row] = editable;
    editableColumns[column] = editableColumns[column] || editable;
  }
  void SetEditMode(int mode, std::span<const std::u16string> choices) override {
    editMode = mode;
    choiceTexts.assign(choices.begin(), choices.end());
    choiceIds.clear();
  }
  void SetComboChoices(int mode, std::span<const int> text_ids, int language) override {
    editMode = mode;
    choiceIds.assign(text_ids.begin(), text_ids.end());
    choiceLanguage = language;
    choiceTexts.clear();
  }
  void SetDescription(std::u16string_view text) override { description = text; }
  void ShowMessage(std::u16string_view text, std::u16string_view caption) override {
    messages.push_back({std::u16string(text), std::u16string(caption)});
  }

  // The user types into a value cell.
  void Type(int row, std::u16string text) { cells.at(size_t(row))[1] = std::move(text); }

  std::vector<std::u16string> headings;
  std::vector<int> widths;
  std::vector<std::array<std::u16string, 4>> cells;
  std::map<int, int> editableRows;
  std::map<int, bool> editableColumns;
  int editMode = -1;
  std::vector<std::u16string> choiceTexts;
  std::vector<int> choiceIds;
  int choiceLanguage = 0;
  std::u16string description;
  std::vector<Message> messages;
};

// Each test on a host root of its own (the status texts are read from it).
class ItemDialogFixture : public test::HostRootTest {
 protected:
  explicit ItemDialogFixture(uint32_t language = 1033) : dialog_(view_) {
    dialog_.language = language;
    EXPECT_TRUE(InitSettingItems(dialog_));
  }

  // The node of `code` in the active layout.
  int32_t NodeOf(int32_t code) const {
    for (int32_t i = 0; i < dialog_.nodeCount; ++i) {
      if (dialog_.nodeCodes[size_t(i)] == code) return i;
    }
    ADD_FAILURE() << "no node " << code;
    return -1;
  }
  // Lists the node as a selection would, with a valid record.
  void List(int32_t code) {
    dialog_.recordValid = 1;
    SelectItemNode(dialog_, NodeOf(code));
  }
  std::span<uint8_t> Block(uint64_t group) { return dialog_.record.Block(group); }

  InMemoryItemView view_;
  ItemDialog dialog_;
};

}  // namespace qvk::utility::items
