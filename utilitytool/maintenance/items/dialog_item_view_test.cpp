// The items over the real controls: a dialog with the value list and the
// description box, as the main dialog holds them.
#include "utilitytool/maintenance/items/dialog_item_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/value_list.h"
#include "utilitytool/maintenance/listctrl/list_dialog_fixture.h"

namespace qvk::utility::items {
namespace {

using namespace qvk::ui;

// The fixture stacks the parts as they depend on each other: window, list object attached to it,
// view over both, items over the view. The tests act on the items and then read the controls, so a
// fault in any layer shows.
class DialogItemViewTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogItemTemplate description;
    description.id = kDescriptionBoxId;
    description.className = u"Edit";
    description.style = WS_VISIBLE;
    description.y = 210;
    description.cx = 300;
    description.cy = 60;
    dialog_ = CreateListDialog(kValueListId, 300, 200, {description});
    ASSERT_TRUE(dialog_);
    control_ = std::make_unique<CEditAbleListCtrl>(kValueListId);
    ASSERT_TRUE(control_->SubclassDlgItem(dialog_));
    // The view keeps a reference to the list object, so control_ has to exist first and outlive
    // it.
    view_ = std::make_unique<DialogItemView>(dialog_, *control_);
    items_ = std::make_unique<ItemDialog>(*view_);
    // The four columns that the first test reads are put in during this set-up; that test makes no
    // call of its own to insert them.
    ASSERT_TRUE(InitSettingItems(*items_));
  }
  void TearDown() override {
    // Taken down in reverse: the items point to the view and the view refers to the list object,
    // so each user goes before what it uses, and the window goes last.
    items_.reset();
    view_.reset();
    control_.reset();
    DestroyWindow(dialog_);
  }
  HWND List() const { return control_->GetSafeHwnd(); }

  HWND dialog_ = nullptr;
  std::unique_ptr<CEditAbleListCtrl> control_;
  std::unique_ptr<DialogItemView> view_;
  std::unique_ptr<ItemDialog> items_;
};

TEST_F(DialogItemViewTest, TheColumnsAreCentredWithTheirHeadings) {
  const std::vector<ListViewColumn> columns = ListView_Columns(List());
  ASSERT_EQ(columns.size(), 4u);
  const char16_t* headings[] = {u"Item", u"Status", u"Units", u"Attribute"};
  const int widths[] = {140, 140, 60, 60};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(columns[i].text, headings[i]);
    EXPECT_EQ(columns[i].format, LVCFMT_CENTER);
    EXPECT_EQ(columns[i].width, widths[i]);
  }
}

TEST_F(DialogItemViewTest, ANodeIsListedEditedAndRefusedThroughTheControls) {
  MessageBoxStandIn boxes;
  items_->recordValid = 1;
  // This byte is the SleepMode value, which the list shows as "30" in row 2.
  items_->record.Block(0x80)[5] = 30;
  items_->currentNode = 7;  // Function Setup
  ASSERT_TRUE(FillItemList(*items_, 7));
  ASSERT_EQ(ListView_GetItemCount(List()), 8);
  EXPECT_EQ(ListView_GetItemText(List(), 2, 0), u"SleepMode");
  EXPECT_EQ(ListView_GetItemText(List(), 2, 1), u"30");
  EXPECT_EQ(ListView_GetItemText(List(), 2, 2), u"min");
  EXPECT_EQ(ListView_GetItemText(List(), 2, 3), u"R&W");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kDescriptionBoxId),
            u"Function Setup:\r\n\r\n Miscellaneous settings.");
  // 140 is the width both columns start with; filling the list may widen them but must not leave
  // them narrower.
  for (int column = 0; column < 2; ++column)
    EXPECT_GE(ListView_GetColumnWidth(List(), column), 140);

  // 121 is one above the highest value taken. The text is set in the control as if typed; the
  // refresh returns 0, shows one box owned by the dialog, and the record keeps its 30.
  ListView_SetItemText(List(), 2, 1, u"121");
  EXPECT_EQ(RefreshItemList(*items_, 7), 0);
  const std::vector<MessageBoxCall> calls = boxes.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, dialog_);
  EXPECT_EQ(calls[0].caption, u"Error");
  EXPECT_EQ(calls[0].type, MB_OK);
  EXPECT_EQ(calls[0].text, u"Parameter \"SleepMode\" out of the range. Input again please");
  EXPECT_EQ(items_->record.Block(0x80)[5], 30);

  ListView_SetItemText(List(), 2, 1, u"45");
  // The same cell with 45 is in range, so the refresh returns 1 and the byte in the record
  // follows.
  EXPECT_EQ(RefreshItemList(*items_, 7), 1);
  EXPECT_EQ(items_->record.Block(0x80)[5], 45);
}

TEST_F(DialogItemViewTest, ChoiceRowsGiveTheEditorItsList) {
  items_->recordValid = 1;
  items_->currentNode = 7;
  ASSERT_TRUE(FillItemList(*items_, 7));
  // Language has an entry in the choice table and SleepMode has none. Selecting them in this order
  // also shows that the combo box does not stay on for the next row.
  SelectItemRow(*items_, 0);  // Language
  EXPECT_EQ(control_->edit_mode(), kComboBox);
  SelectItemRow(*items_, 2);  // SleepMode
  EXPECT_EQ(control_->edit_mode(), kEditBox);
}

// Before the main dialog's list exists its items run on the null view: they
// show nothing, keep nothing and are refused every column and row.
TEST(NullItemListView, AnItemDialogWithoutAListShowsNothingAndIsRefusedColumnsAndRows) {
  ItemDialog dialog;
  // A default ItemDialog points to the shared null view, not to nullptr, so calls through view
  // need no check.
  ASSERT_EQ(dialog.view, &NullItemListView());
  EXPECT_FALSE(dialog.view->InsertColumn(0, u"Item", 80));
  EXPECT_FALSE(dialog.view->InsertRow(0, ItemRow{u"SleepMode", u"0", u"min", u""}));
  EXPECT_EQ(dialog.view->CellText(0, 1), u"");
  EXPECT_EQ(dialog.view->ColumnWidth(0), 0);
  DetachedItemView detached;
  dialog.view = &detached;  // the owner swaps the view in once it has one
  EXPECT_TRUE(dialog.view->InsertColumn(0, u"Item", 80));
}

}  // namespace
}  // namespace qvk::utility::items
