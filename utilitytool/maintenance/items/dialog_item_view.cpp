/*
 * Carries out the items' view requests on the controls of one dialog. Row and column work goes to
 * the window handle of the value list, the set-up of its cell editor goes to the list object
 * itself, and the description and message boxes go through the dialog handle. No row text is kept
 * here, so CellText gives what the control holds at that moment, text typed by the user included.
 */
#include "utilitytool/maintenance/items/dialog_item_view.h"

#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/dialogs/message_box.h"

namespace qvk::utility::items {

bool DialogItemView::InsertColumn(int column, std::u16string_view heading, int width) {
  // The control answers with the index it gave the column, so a failure value or another position
  // both count as refused.
  return ui::ListView_InsertColumn(List(), column, heading, width, ui::LVCFMT_CENTER) == column;
}

void DialogItemView::DeleteAllItems() { ui::ListView_DeleteAllItems(List()); }

bool DialogItemView::InsertRow(int index, const ItemRow& row) {
  if (ui::ListView_InsertItem(List(), index, row.name) != index) return false;
  // The name is the row's own text in column 0; cells[0] belongs to sub-item 1, hence the sub - 1
  // below.
  const std::u16string* cells[] = {&row.value, &row.unit, &row.attribute};
  for (int sub = 1; sub <= 3; ++sub) ui::ListView_SetItemText(List(), index, sub, *cells[sub - 1]);
  return true;
}

std::u16string DialogItemView::CellText(int row, int column) const {
  return ui::ListView_GetItemText(List(), row, column);
}

int DialogItemView::ColumnWidth(int column) const {
  return ui::ListView_GetColumnWidth(List(), column);
}

void DialogItemView::SetColumnWidth(int column, int width) {
  ui::ListView_SetColumnWidth(List(), column, width);
}

void DialogItemView::FitColumnToContent(int column) {
  ui::ListView_SetColumnWidth(List(), column, ui::LVSCW_AUTOSIZE);
}

void DialogItemView::MarkEditableCell(int column, int row, int editable) {
  list_.MarkEditableCell(column, row, editable);
}

void DialogItemView::SetEditMode(int mode, std::span<const std::u16string> choices) {
  // The pointers borrow the caller's strings, and the array itself ends with this call.
  std::vector<const char16_t*> texts;
  for (const std::u16string& choice : choices) texts.push_back(choice.c_str());
  list_.SetEditMode(mode, texts.data(), unsigned(texts.size()));
}

void DialogItemView::SetComboChoices(int mode, std::span<const int> text_ids, int language) {
  list_.SetComboChoices(mode, text_ids.data(), unsigned(text_ids.size()), language);
}

void DialogItemView::SetDescription(std::u16string_view text) {
  ui::SetDlgItemTextW(dialog_, kDescriptionBoxId, text);
}

void DialogItemView::ShowMessage(std::u16string_view text, std::u16string_view caption) {
  ui::MessageBoxW(dialog_, text, caption, ui::MB_OK);
}

}  // namespace qvk::utility::items
