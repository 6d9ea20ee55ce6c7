/*
 * Exercises the editable list inside a headless dialog, using simulated clicks, scroll messages
 * and direct calls. Each test starts with three rows and no marked cells, marks what it needs,
 * opens an editor and then checks the cell text, the current row and the list's child windows.
 * Together the tests pin down when a typed value is written and when it is dropped.
 */
#include "utilitytool/maintenance/listctrl/editable_list_ctrl.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/notify_reflect.h"
#include "utilitytool/maintenance/listctrl/list_dialog_fixture.h"

namespace qvk::utility {
namespace {

using namespace qvk::ui;

constexpr int kListId = 1002;
constexpr int32_t kRow = 18;  // the dialog font of 9 points: 12 pixels and 6

// A dialog hosting the list, reflecting notifications as the framework's
// dialogs do; the list has an item column of 60 and a value column of 90.
class EditableListTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateListDialog(kListId, 200, 100);
    ASSERT_TRUE(dialog_);
    control_ = std::make_unique<CEditAbleListCtrl>(kListId);
    ASSERT_TRUE(control_->SubclassDlgItem(dialog_));
    list_ = control_->GetSafeHwnd();
    ListView_InsertColumn(list_, 0, u"Item", 60, LVCFMT_LEFT);
    ListView_InsertColumn(list_, 1, u"Value", 90, LVCFMT_LEFT);
    // The values serve the combo test: "on" matches the choice "ON" apart from case, while "maybe"
    // matches none.
    for (const char16_t* value : {u"10", u"on", u"maybe"}) {
      const int row = ListView_InsertItem(list_, ListView_GetItemCount(list_), u"name");
      ListView_SetItemText(list_, row, 1, value);
    }
  }
  void TearDown() override {
    // The control goes first, while the list still exists, so that it can put the old window
    // procedure back before the dialog is destroyed.
    control_.reset();
    DestroyWindow(dialog_);
  }
  // The first call sizes the flags to two columns and three rows; column 0 keeps its 0.
  void MarkAllValues() {
    for (int row = 0; row < ListView_GetItemCount(list_); ++row)
      control_->MarkEditableCell(1, row, 1);
  }
  // Two clicks: the first selects the row, the second opens the editor.
  void OpenEditor(int row, int column) {
    // Assumes the row is not current yet. On a current row the first click would already open the
    // editor.
    ListView_ClickCell(list_, row, column);
    ListView_ClickCell(list_, row, column);
  }
  // Looks the editor up as a child window of the list, so a null result shows that the window is
  // really gone and not merely forgotten by the control.
  HWND Editor(int id) const { return GetDlgItem(list_, id); }
  std::u16string Cell(int row) const { return ListView_GetItemText(list_, row, 1); }

  HWND dialog_ = nullptr;
  HWND list_ = nullptr;
  std::unique_ptr<CEditAbleListCtrl> control_;
};

TEST_F(EditableListTest, NoClickOpensAnEditorBeforeCellsAreMarkedOrAfterAReset) {
  OpenEditor(0, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
  // Clicks are turned away before the current row is stored, so it keeps its initial -1.
  EXPECT_EQ(control_->current_row(), -1);
  MarkAllValues();
  control_->ResetEditState();
  OpenEditor(0, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
}

TEST_F(EditableListTest, TheItemColumnAndRowsNotMarkedAreNotEditable) {
  control_->MarkEditableCell(1, 0, 1);
  // Column 1 is already marked, so the 0 counts for row 1 alone and is what keeps that cell
  // closed.
  control_->MarkEditableCell(1, 1, 0);
  OpenEditor(0, 0);  // column 0 is never marked
  EXPECT_EQ(control_->open_editor(), nullptr);
  EXPECT_EQ(control_->current_row(), -1);
  OpenEditor(1, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
  OpenEditor(3, 1);  // below the last row
  EXPECT_EQ(control_->open_editor(), nullptr);
}

TEST_F(EditableListTest, TheFirstClickSelectsTheRowAndTheSecondOpensAnEditBoxOverTheCell) {
  MarkAllValues();
  ListView_ClickCell(list_, 1, 1);
  EXPECT_EQ(control_->current_row(), 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
  ListView_ClickCell(list_, 1, 1);
  HWND edit = Editor(kCellEditId);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetWindowTextW(edit), u"on");
  // The left edge is the first column's 60 and the right edge 60 + 90 = 150. Row 0 starts at 18,
  // so row 1 runs from 36 to 54.
  EXPECT_EQ(GetWindowRect(edit), (RECT{60, kRow + kRow, 150, 3 * kRow}));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetWindowLongPtrW(edit, GWL_STYLE) & 0x0080, 0);  // no ES_AUTOHSCROLL
  // The user types, then clicks into the list: the value reaches the cell first.
  SetWindowTextW(edit, u"off");
  // The focus change writes "off" into row 1 before the click makes row 2 current. For row 2 this
  // is the first click, so no editor opens.
  ListView_ClickCell(list_, 2, 1);
  EXPECT_EQ(Cell(1), u"off");
  EXPECT_EQ(Editor(kCellEditId), nullptr);
  EXPECT_EQ(control_->current_row(), 2);
}

TEST_F(EditableListTest, AComboSelectsTheMatchingChoiceWithoutRegardToCaseOrNone) {
  MarkAllValues();
  {
    // The inner scope ends the life of these strings, which proves that the control keeps copies
    // rather than the pointers.
    std::u16string on = u"ON", off = u"OFF";  // gone before the editor opens
    const char16_t* choices[] = {on.c_str(), off.c_str()};
    control_->SetEditMode(kComboBox, choices, 2);
  }
  OpenEditor(1, 1);
  HWND combo = Editor(kCellComboId);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(ComboBox_View(combo).items, (std::vector<std::u16string>{u"ON", u"OFF"}));
  EXPECT_EQ(ComboBox_GetCurSel(combo), 0);
  EXPECT_EQ(GetFocus(), combo);
  control_->EndEdit();
  // The cell takes the spelling of the chosen entry, so "on" becomes "ON" although the user
  // changed nothing.
  EXPECT_EQ(Cell(1), u"ON");
  OpenEditor(2, 1);
  combo = Editor(kCellComboId);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(ComboBox_GetCurSel(combo), -1);
  SetWindowTextW(combo, u"typed");  // the combo's own field is never written
  control_->EndEdit();
  // The selection is still -1, so EndEdit leaves the cell alone and the typed text is lost with
  // the combo box.
  EXPECT_EQ(Cell(2), u"maybe");
  EXPECT_EQ(Editor(kCellComboId), nullptr);
}

TEST_F(EditableListTest, ModesChooseTheEditorAndEmptyOrMissingChoicesAreTold) {
  MarkAllValues();
  // A null array with count 0 still counts as having choices, so an empty combo box opens.
  control_->SetEditMode(kComboBox, nullptr, 0);
  EXPECT_EQ(control_->previous_edit_mode(), kEditBox);
  OpenEditor(0, 1);
  ASSERT_NE(Editor(kCellComboId), nullptr);
  EXPECT_EQ(ComboBox_GetCount(Editor(kCellComboId)), 0);
  control_->EndEdit();
  control_->SetEditMode(2, nullptr, 0);
  // One click is enough: row 0 stayed current after EndEdit, so the click gets as far as choosing
  // an editor, and mode 2 has none.
  ListView_ClickCell(list_, 0, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
  control_->ResetEditState();  // the choices go; mode 1 then has none
  MarkAllValues();
  control_->SetEditMode(kComboBox, nullptr, 0);
  // The reset keeps mode 1 but frees the choices set just before, so marking the cells again is
  // not enough to open a combo box.
  control_->ResetEditState();
  MarkAllValues();
  OpenEditor(1, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
}

TEST_F(EditableListTest, ComboChoicesComeFromTheTextTableInTheGivenLanguage) {
  MarkAllValues();
  const int ids[] = {39, 40, 701};
  control_->SetComboChoices(kComboBox, ids, 3, 2052);
  OpenEditor(1, 1);
  ASSERT_NE(Editor(kCellComboId), nullptr);
  // The id 701 yields an empty text, which still takes its place as an entry, so positions in the
  // list match those in the id array.
  EXPECT_EQ(ComboBox_View(Editor(kCellComboId)).items,
            (std::vector<std::u16string>{u"打开", u"关闭", u""}));
}

TEST_F(EditableListTest, RowsInsertedAfterTheFlagsWereSizedAreNotEditable) {
  MarkAllValues();
  // The flags were sized for rows 0 to 2, so the new row 3 lies just past their end.
  const int row = ListView_InsertItem(list_, 3, u"late");
  control_->MarkEditableCell(1, row, 1);  // outside the flags: ignored
  OpenEditor(row, 1);
  EXPECT_EQ(control_->open_editor(), nullptr);
}

TEST_F(EditableListTest, AResetOrEmptyingClosesAnOpenEditorWithoutWritingIt) {
  MarkAllValues();
  OpenEditor(0, 1);
  ASSERT_NE(Editor(kCellEditId), nullptr);
  SetWindowTextW(Editor(kCellEditId), u"stale");
  control_->ResetEditState();
  EXPECT_EQ(Editor(kCellEditId), nullptr);
  EXPECT_EQ(control_->current_row(), -1);
  // With the editor gone this call has nothing to write, so the cell keeps "10".
  control_->EndEdit();
  EXPECT_EQ(Cell(0), u"10");
  // The reset freed the flags, so the cells must be marked again before another editor can open.
  MarkAllValues();
  OpenEditor(1, 1);
  SetWindowTextW(Editor(kCellEditId), u"stale");
  ListView_DeleteAllItems(list_);  // the host refills the list for another node
  EXPECT_EQ(Editor(kCellEditId), nullptr);
  EXPECT_EQ(control_->current_row(), -1);
  ListView_InsertItem(list_, 0, u"new");
  // A second row makes row 1 exist again; a surviving editor would now have a valid cell to write
  // "stale" into.
  ListView_InsertItem(list_, 1, u"new");
  control_->EndEdit();
  EXPECT_EQ(Cell(1), u"");
  OpenEditor(1, 1);  // nothing is editable until marked again
  EXPECT_EQ(control_->open_editor(), nullptr);
}

TEST_F(EditableListTest, AVerticalScrollTakesTheEditorOutOfViewAndItsTextIsWrittenLater) {
  MarkAllValues();
  OpenEditor(2, 1);
  HWND edit = Editor(kCellEditId);
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, u"kept");
  SendMessageW(list_, WM_VSCROLL, SB_LINEDOWN, 0);
  // Only the height is taken away; the window lives on and holds the text for the later EndEdit.
  EXPECT_EQ(GetWindowRect(edit).height(), 0);
  EXPECT_TRUE(IsWindow(edit));
  SendMessageW(list_, WM_HSCROLL, SB_LINEDOWN, 0);  // stays where it was
  control_->EndEdit();
  EXPECT_EQ(Cell(2), u"kept");
}

TEST_F(EditableListTest, DestroyWindowFreesTheFlags) {
  MarkAllValues();
  EXPECT_TRUE(control_->DestroyWindow());
  // The handle is cleared by the list's own WM_NCDESTROY, so the control's destructor in TearDown
  // has no window to restore.
  EXPECT_EQ(control_->GetSafeHwnd(), nullptr);
}

}  // namespace
}  // namespace qvk::utility
