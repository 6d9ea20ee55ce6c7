#pragma once
// DialogItemView: the items' ItemListView over the main dialog's controls:
// the value list (a CEditAbleListCtrl, control 1002, in report view), the
// description box (control 1003) and message boxes owned by the dialog.
#include "platform/ui/core/window.h"
#include "utilitytool/maintenance/items/item_dialog.h"
#include "utilitytool/maintenance/listctrl/editable_list_ctrl.h"

namespace qvk::utility::items {

inline constexpr int kValueListId = 1002;
inline constexpr int kDescriptionBoxId = 1003;

class DialogItemView : public ItemListView {
 public:
  // `list` is attached to its dialog item already.
  DialogItemView(ui::HWND dialog, CEditAbleListCtrl& list) : dialog_(dialog), list_(list) {}

  bool InsertColumn(int column, std::u16string_view heading, int width) override;
  void DeleteAllItems() override;
  bool InsertRow(int index, const ItemRow& row) override;
  std::u16string CellText(int row, int column) const override;
  int ColumnWidth(int column) const override;
  void SetColumnWidth(int column, int width) override;
  void FitColumnToContent(int column) override;
  void MarkEditableCell(int column, int row, int editable) override;
  void SetEditMode(int mode, std::span<const std::u16string> choices) override;
  void SetComboChoices(int mode, std::span<const int> text_ids, int language) override;
  void SetDescription(std::u16string_view text) override;
  void ShowMessage(std::u16string_view text, std::u16string_view caption) override;

 private:
  ui::HWND List() const { return list_.GetSafeHwnd(); }

  ui::HWND dialog_;
  CEditAbleListCtrl& list_;
};

}  // namespace qvk::utility::items
