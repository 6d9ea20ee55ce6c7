#pragma once
// CEditAbleListCtrl: the maintenance utility's report-view list (dialog item
// 1002) whose cells are edited in place, in an edit box (id 2000) or a
// drop-down combo box (id 2001) laid over the cell. It knows nothing of
// settings: the host marks the editable cells (a cell may be edited when its
// column's and its row's flags are both set), chooses the next editor, and
// reads the values back from the cells. It tells its parent nothing; the
// result of an edit is the cell's new text.
//
// The first click on an editable cell of another row makes that row current;
// the next click on an editable cell of it opens the editor. The editor's
// value is written when the list itself gets the focus and by EndEdit.
// ResetEditState and the list being emptied (LVN_DELETEALLITEMS) close an
// open editor without writing it, so that a value typed for one node never
// lands in a row of another, and EndEdit writes only into a cell that
// exists.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls/list_view.h"

namespace qvk::utility {

inline constexpr int kCellEditId = 2000;
inline constexpr int kCellComboId = 2001;

enum EditMode : int { kEditBox = 0, kComboBox = 1 };  // any other value: no editor

class CEditAbleListCtrl {
 public:
  explicit CEditAbleListCtrl(int dialog_item_id);
  ~CEditAbleListCtrl();
  CEditAbleListCtrl(const CEditAbleListCtrl&) = delete;
  CEditAbleListCtrl& operator=(const CEditAbleListCtrl&) = delete;

  // Attaches the control to its dialog item (the host's data exchange does
  // it once): the list's messages and its reflected notifications come here.
  bool SubclassDlgItem(ui::HWND dialog);
  ui::HWND GetSafeHwnd() const { return hwnd_; }
  int dialog_item_id() const { return id_; }
  // Frees the flag and choice arrays, then destroys the list.
  bool DestroyWindow();

  // Marks `column` editable and sets the flag of `row`. The first call after
  // the arrays were freed sizes them to the header's column count and the
  // list's item count; a column or row outside them is ignored.
  void MarkEditableCell(int column, int row, int editable);
  // The next editor: mode 0 an edit box, 1 a combo box with these choices
  // (copied; the old choices are dropped), any other mode none. An open
  // editor stays as it is.
  void SetEditMode(int mode, const char16_t* const* choices, unsigned count);
  // As SetEditMode, the choices being the texts of `text_ids` in `language`.
  void SetComboChoices(int mode, const int* text_ids, unsigned count, int language);
  // Writes the open editor's value into the current cell (a combo box only
  // its selected entry) and destroys the editor.
  void EndEdit();
  // Frees the flags and the choices and destroys an open editor unwritten;
  // the modes stay.
  void ResetEditState();

  int current_row() const { return current_row_; }
  int current_column() const { return current_column_; }
  int edit_mode() const { return edit_mode_; }
  int previous_edit_mode() const { return previous_edit_mode_; }
  ui::HWND open_editor() const { return edit_ ? edit_ : combo_; }

 private:
  ui::LRESULT Proc(ui::HWND list, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
  bool OnReflectedNotify(const ui::NMHDR& header, ui::LRESULT* result);
  void BeginEdit(int row, int column);
  void OnVScroll();
  void FreeArrays();
  void DestroyEditors();
  ui::RECT CellRect() const;
  void SetModes(int mode);

  int id_;
  ui::HWND hwnd_ = nullptr;
  ui::WindowProc base_proc_;
  int edit_mode_ = kEditBox;
  int previous_edit_mode_ = kEditBox;
  ui::HWND edit_ = nullptr;
  ui::HWND combo_ = nullptr;
  std::vector<int> column_flags_;  // empty: the arrays do not exist
  std::vector<int> row_flags_;
  bool flags_sized_ = false;
  int current_row_ = -1;
  int current_column_ = -1;
  std::vector<std::u16string> choices_;
  bool has_choices_ = false;
};

}  // namespace qvk::utility
