/*
 * Lets a report-view list edit its cells in place by subclassing the list window and acting on the
 * notifications its dialog reflects back to it. Column and row flags decide whether a click
 * reaches the editor code, and the current row and column tie an open editor to its cell. The host
 * marks cells and picks a mode first; clicks then open an editor, and focus returning to the list
 * writes it back. Flags, choices and editors are dropped separately, so each reset path clears a
 * different part of the state.
 */
#include "utilitytool/maintenance/listctrl/editable_list_ctrl.h"

#include <algorithm>

#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/notify_reflect.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

using namespace qvk::ui;

// A combo box choice is copied through a buffer of this many characters.
constexpr size_t kChoiceBufferChars = 256;
constexpr UINT kEmScrollCaret = 0x00B7;  // EM_SCROLLCARET

// The search starts before the first entry and ignores case. No match gives -1, which as a
// selection index means nothing is selected.
int FindExact(HWND combo, const std::u16string& text) {
  return static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str())));
}

std::u16string ItemText(HWND combo, int index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // CB_GETLBTEXT also writes a terminating null, hence one character more than the length; the
  // resize below drops it again.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

bool Inside(const std::vector<int>& flags, int index) {
  return index >= 0 && static_cast<size_t>(index) < flags.size();
}

}  // namespace

CEditAbleListCtrl::CEditAbleListCtrl(int dialog_item_id) : id_(dialog_item_id) {}

CEditAbleListCtrl::~CEditAbleListCtrl() {
  FreeArrays();
  // The installed procedure captures this object, so a list that outlives it must get its old
  // procedure back. After WM_NCDESTROY hwnd_ is null and nothing is restored.
  if (hwnd_ && IsWindow(hwnd_) && base_proc_) SetWindowProc(hwnd_, base_proc_);
}

bool CEditAbleListCtrl::SubclassDlgItem(HWND dialog) {
  HWND list = GetDlgItem(dialog, id_);
  if (!list) return false;
  hwnd_ = list;
  base_proc_ = SetWindowProc(list, [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return Proc(window, message, wparam, lparam);
  });
  return true;
}

bool CEditAbleListCtrl::DestroyWindow() {
  FreeArrays();
  // WM_NCDESTROY sets hwnd_ to null while the list is being destroyed, so the handle is kept in a
  // local.
  HWND list = hwnd_;
  return list && ui::DestroyWindow(list);
}

LRESULT CEditAbleListCtrl::Proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_REFLECT_NOTIFY: {
      auto* reflected = reinterpret_cast<ReflectedNotify*>(wparam);
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // The answer goes back through the structure in wparam; the message's own return value
      // carries nothing.
      if (reflected && header) reflected->handled = OnReflectedNotify(*header, &reflected->result);
      return 0;
    }
    case WM_VSCROLL: {
      // The list scrolls first, so that OnVScroll reads item positions that are already up to
      // date.
      const LRESULT result = CallWindowProcW(base_proc_, list, message, wparam, lparam);
      OnVScroll();
      return result;
    }
    case WM_NCDESTROY: {
      FreeArrays();
      edit_ = combo_ = nullptr;  // children: gone with the list
      const LRESULT result = CallWindowProcW(base_proc_, list, message, wparam, lparam);
      hwnd_ = nullptr;
      return result;
    }
    default:
      return CallWindowProcW(base_proc_, list, message, wparam, lparam);
  }
}

bool CEditAbleListCtrl::OnReflectedNotify(const NMHDR& header, LRESULT* result) {
  *result = 0;
  switch (header.code) {
    case NM_CLICK: {
      const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(header);
      BeginEdit(click.iItem, click.iSubItem);
      return true;
    }
    case NM_SETFOCUS:
      // A click into the list moves the focus there before NM_CLICK arrives, so the old editor is
      // written while current_row_ still names its cell.
      EndEdit();
      return true;
    case LVN_DELETEALLITEMS:
      // The rows go: an open editor's text belongs to none of the next ones.
      DestroyEditors();
      // Flags are indexed by row and would otherwise apply to whatever fills the list next. The
      // choices stay, so only the cells need marking again.
      column_flags_.clear();
      row_flags_.clear();
      flags_sized_ = false;
      current_row_ = current_column_ = -1;
      return true;
    case LVN_INSERTITEM:
      return true;
    default:
      return false;
  }
}

void CEditAbleListCtrl::MarkEditableCell(int column, int row, int editable) {
  if (!flags_sized_) {
    // Sizes are taken once, so columns and rows must exist before the first call. Rows added later
    // stay outside the flags until these are freed.
    column_flags_.assign(
        static_cast<size_t>(std::max(0, Header_GetItemCount(ListView_GetHeader(hwnd_)))), 0);
    row_flags_.assign(static_cast<size_t>(std::max(0, ListView_GetItemCount(hwnd_))), 0);
    flags_sized_ = true;
  }
  // The column is set even when editable is 0; only the row flag can be turned off. As flags
  // combine, marking (1, 0) and (2, 3) makes (1, 3) and (2, 0) editable too.
  if (Inside(column_flags_, column)) column_flags_[static_cast<size_t>(column)] = 1;
  if (Inside(row_flags_, row)) row_flags_[static_cast<size_t>(row)] = editable;
}

void CEditAbleListCtrl::SetModes(int mode) {
  previous_edit_mode_ = edit_mode_;
  edit_mode_ = mode;
}

void CEditAbleListCtrl::SetEditMode(int mode, const char16_t* const* choices, unsigned count) {
  SetModes(mode);
  if (mode != kComboBox) return;
  choices_.clear();
  for (unsigned i = 0; i < count && choices; ++i)
    choices_.emplace_back(choices[i] ? choices[i] : u"");
  // Set even for an empty list, so that a combo box without entries still opens; only FreeArrays
  // takes it back.
  has_choices_ = true;
}

void CEditAbleListCtrl::SetComboChoices(int mode, const int* text_ids, unsigned count,
                                        int language) {
  SetModes(mode);
  if (mode != kComboBox) return;
  choices_.clear();
  for (unsigned i = 0; i < count && text_ids; ++i) {
    choices_.push_back(
        CopyUiString(text_ids[i], static_cast<uint32_t>(language), kChoiceBufferChars));
  }
  has_choices_ = true;
}

RECT CEditAbleListCtrl::CellRect() const {
  RECT row{}, first{};
  ListView_GetItemRect(hwnd_, current_row_, &row, LVIR_BOUNDS);
  ListView_GetItemRect(hwnd_, 0, &first, LVIR_BOUNDS);
  const int32_t h = row.bottom - row.top;
  int32_t left = first.left;
  for (int column = 0; column < current_column_; ++column)
    left += ListView_GetColumnWidth(hwnd_, column);
  // Row 0 has a negative top once the list is scrolled, which shifts the result along. With row 0
  // at 18 and rows 18 high, row 1 spans 36 to 54. This relies on rows of equal height.
  const int32_t top = first.top + current_row_ * h;
  return {left, top, left + ListView_GetColumnWidth(hwnd_, current_column_), top + h};
}

void CEditAbleListCtrl::BeginEdit(int row, int column) {
  if (!flags_sized_) return;
  if (!Inside(row_flags_, row) || !Inside(column_flags_, column)) return;
  if (column_flags_[static_cast<size_t>(column)] == 0 || row_flags_[static_cast<size_t>(row)] == 0)
    return;
  // Stored before the row test, so the second click may fall on another editable column of the
  // same row and opens the editor there.
  current_column_ = column;
  if (row != current_row_) {
    current_row_ = row;  // the first click selects the row
    return;
  }
  const RECT cell = CellRect();
  // Only an editor of the kind about to open is destroyed here; one of the other kind goes after
  // the new window has been created.
  HWND& open = edit_mode_ == kEditBox ? edit_ : combo_;
  if (edit_mode_ == kEditBox || edit_mode_ == kComboBox) {
    if (open) ui::DestroyWindow(open);  // unwritten
    open = nullptr;
  }
  const std::u16string text = ListView_GetItemText(hwnd_, current_row_, current_column_);
  if (edit_mode_ == kEditBox) {
    edit_ = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, cell.left,
                            cell.top, cell.width(), cell.height(), hwnd_, kCellEditId);
    if (!edit_) return;
    SetWindowTextW(edit_, text);
    SendMessageW(edit_, EM_SETSEL, 0, -1);  // from the selection's end (0 after the text) on
    SendMessageW(edit_, kEmScrollCaret, 0, 0);
    ShowWindow(edit_, SW_SHOW);
    if (combo_) ui::DestroyWindow(combo_);
    combo_ = nullptr;
    SetFocus(edit_);
  } else if (edit_mode_ == kComboBox && has_choices_) {
    combo_ =
        CreateWindowExW(0, kComboBoxClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_DROPDOWN,
                        cell.left, cell.top, cell.width(), cell.height(), hwnd_, kCellComboId);
    if (!combo_) return;
    for (const std::u16string& choice : choices_) ComboBox_AddString(combo_, choice);
    // Text that matches no choice leaves the combo box without a selection, and EndEdit then keeps
    // the cell as it is.
    ComboBox_SetCurSel(combo_, FindExact(combo_, text));
    ShowWindow(combo_, SW_SHOW);
    if (edit_) ui::DestroyWindow(edit_);
    edit_ = nullptr;
    SetFocus(combo_);
  }
}

void CEditAbleListCtrl::EndEdit() {
  // Rows can disappear while an editor is open, so the stored position is checked against the
  // list's present size. The position itself is kept afterwards, so a single click on that row
  // opens an editor again.
  const bool cell_exists = current_row_ >= 0 && current_row_ < ListView_GetItemCount(hwnd_) &&
                           current_column_ >= 0 &&
                           current_column_ < Header_GetItemCount(ListView_GetHeader(hwnd_));
  if (edit_) {
    if (cell_exists)
      ListView_SetItemText(hwnd_, current_row_, current_column_, GetWindowTextW(edit_));
    ui::DestroyWindow(edit_);
    edit_ = nullptr;
  }
  if (combo_) {
    const int selected = ComboBox_GetCurSel(combo_);
    if (selected >= 0 && cell_exists) {
      ListView_SetItemText(hwnd_, current_row_, current_column_, ItemText(combo_, selected));
    }
    ui::DestroyWindow(combo_);
    combo_ = nullptr;
  }
}

void CEditAbleListCtrl::ResetEditState() {
  FreeArrays();
  DestroyEditors();
  // With no current row, the next click on a marked cell only selects its row again.
  current_row_ = current_column_ = -1;
}

void CEditAbleListCtrl::OnVScroll() {
  HWND editor = open_editor();
  if (!editor) return;
  RECT label{};
  if (!ListView_GetItemRect(hwnd_, current_row_, &label, LVIR_LABEL)) return;
  // A row scrolled away takes its editor out of view; it stays open with its
  // text until EndEdit. At the very top the editor stays where it is.
  if (label.top != 0) {
    const RECT place = GetWindowRect(editor);
    // Height 0 hides the editor but keeps its window and text, so EndEdit can still write the
    // value.
    MoveWindow(editor, place.left, place.top, place.width(), 0);
  }
}

// Leaves open editors and the current cell alone. With flags_sized_ false, BeginEdit ignores
// clicks until MarkEditableCell sizes the arrays anew.
void CEditAbleListCtrl::FreeArrays() {
  column_flags_.clear();
  row_flags_.clear();
  flags_sized_ = false;
  choices_.clear();
  has_choices_ = false;
}

void CEditAbleListCtrl::DestroyEditors() {
  if (edit_) ui::DestroyWindow(edit_);
  if (combo_) ui::DestroyWindow(combo_);
  edit_ = combo_ = nullptr;
}

}  // namespace qvk::utility
