// Edits, drop-down lists, list boxes and list views under a person's keys and
// pointer, in a dialog whose messages go through the dialog manager as a
// program's loop sends them (IsDialogMessageW first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

// Drives edits, a drop-down list, a list box and a list view with keys and pointer, then reads
// back text, selection and the notifications the parent heard. The fixture fills the controls,
// logs WM_COMMANDs in commands_ and newly selected rows in rowsSelected_, and clears both before a
// test starts. Press runs the messages after each key, so a key finds the state the one before it
// left. Several tables go on from row to row, so their rows can't be reordered or dropped on their
// own.
constexpr uint16_t kLine = 10;
constexpr uint16_t kLines = 11;
constexpr uint16_t kFirstEdit = 12;  // an edit before kLine in tab order
constexpr uint16_t kDropList = 20;
constexpr uint16_t kListBox = 30;
constexpr uint16_t kRows = 40;
// At most 10, as SetUp builds each item's label from a single digit.
constexpr int kItems = 10;

// The order of the items is the tab order: Tab leads from kFirstEdit to kLine and then to kLines.
// There is no OK or Cancel button, so Enter and Escape reach the parent as bare commands.
DialogTemplate KeyboardTemplate() {
  DialogTemplate dialog = TestDialogTemplate(u"Keyboard", 240, 160);
  const uint32_t child = WS_VISIBLE | WS_TABSTOP;
  dialog.items = {
      TestItem(child | WS_BORDER, 4, 4, 40, 12, kFirstEdit, kEditClass),
      TestItem(child | WS_BORDER, 50, 4, 180, 12, kLine, kEditClass),
      TestItem(child | WS_BORDER | ES_MULTILINE, 4, 20, 120, 40, kLines, kEditClass),
      TestItem(child | CBS_DROPDOWNLIST, 130, 20, 80, 80, kDropList, kComboBoxClass),
      TestItem(child | WS_BORDER | LBS_NOTIFY, 4, 64, 80, 40, kListBox, kListBoxClass),
      TestItem(child | WS_BORDER | LVS_REPORT, 90, 104, 140, 50, kRows, kListViewClass),
  };
  return dialog;
}

// `key` is a virtual key and not a character: 'X' without shift types "x".
struct Key {
  WPARAM key;
  bool shift = false;
  bool control = false;
  bool alt = false;
};
// These helpers fill Key by position, so they depend on the order shift, control, alt of its
// fields.
constexpr Key Shifted(WPARAM key) { return {key, true}; }
constexpr Key Ctrl(WPARAM key) { return {key, false, true}; }
constexpr Key Alt(WPARAM key) { return {key, false, false, true}; }

class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateDialogIndirectParamW(
        KeyboardTemplate(), nullptr,
        [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
          if (message == WM_COMMAND) commands_.emplace_back(LOWORD(wparam), HIWORD(wparam));
          if (message == WM_NOTIFY) {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->code == LVN_ITEMCHANGED) {
              const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
              // Counts a row that has the selection after the change. Moving from row 2 to row 3
              // logs 3 alone, since the report for row 2 has the bit cleared.
              if (change->uNewState & LVIS_SELECTED) rowsSelected_.push_back(change->iItem);
            }
          }
          return 0;
        },
        0);
    ASSERT_NE(dialog_, nullptr);
    for (int i = 0; i < kItems; ++i) {
      const std::u16string text = u"item " + std::u16string(1, static_cast<char16_t>(u'0' + i));
      ComboBox_AddString(item(kDropList), text);
      ListBox_AddString(item(kListBox), text);
    }
    ListView_InsertColumn(item(kRows), 0, u"Name", 100, 0);
    for (int i = 0; i < kItems; ++i) ListView_InsertItem(item(kRows), i, u"row");
    Pump();
    // Cleared after the pump, so that reports caused by filling the controls don't count for a
    // test.
    commands_.clear();
    rowsSelected_.clear();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    ReleaseCapture();
  }
  void Pump() { PumpDialogMessages(dialog_); }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  // Lets a test write its keys in braces; the named vector type picks the overload below, which
  // does the work.
  void Press(std::initializer_list<Key> keys) { Press(std::vector<Key>(keys)); }
  void Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      // PressKey takes control before shift, the reverse of the order in Key.
      ASSERT_TRUE(PressKey(dialog_, k.key, k.control, k.shift, k.alt));
      Pump();
    }
  }
  void TypeKeys(std::u16string_view text) {
    // Shift is held for A to Z and for nothing else, so text that needs it for other characters
    // can't be typed this way. "Card" becomes Shift+C, A, R, D.
    for (char16_t c : text) Press({{CharacterKey(c), c >= u'A' && c <= u'Z'}});
  }
  // The selection as EM_GETSEL gives it, and where the caret is.
  std::pair<uint32_t, uint32_t> Selection(int id) {
    // Taken through the two pointers, since the message's return value has just 16 bits for each
    // end. Start is never above end, so the pair does not tell which end the caret is at.
    uint32_t start = 0, end = 0;
    SendMessageW(item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  int Count(int id, int code) const {
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), std::pair{id, code}));
  }
  // A client point of the single-line edit: `x` pixels right of where its text starts.
  POINT InLineText(int32_t x) {
    // `x` may be negative: -kTextMargin gives client x 1, still inside the edit but left of its
    // text. The height is the middle of the client area.
    POINT at = {kTextMargin + 1 + x, GetClientRect(item(kLine)).height() / 2};
    ClientToScreen(item(kLine), &at);
    return at;
  }
  // Measured in the edit's own font, so that the points clicked follow the font in use.
  int32_t LineTextWidth(std::u16string_view text) {
    return TextWidth(text, StyleFor(FontOf(item(kLine)), 0));
  }

  HWND dialog_ = nullptr;
  std::vector<std::pair<int, int>> commands_;  // id, notification
  std::vector<int> rowsSelected_;
};

TEST_F(KeyboardTest, EditKeysMoveTheCaretStretchTheSelectionAndRemoveText) {
  // Each row sets its own text and selection, so these rows are independent of one another.
  const struct {
    const char* name;
    std::u16string text;
    intptr_t selectFrom, selectTo;  // EM_SETSEL: the caret at the second
    std::vector<Key> keys;
    std::u16string after;
    std::pair<uint32_t, uint32_t> selection;
  } cases[] = {
      {"fourteen backspaces from the end remove the whole text",
       u"ORBANE QVK7100",
       14,
       14,
       std::vector<Key>(14, Key{VK_BACK}),
       u"",
       {0, 0}},
      {"home then delete", u"abcdef", 6, 6, {{VK_HOME}, {VK_DELETE}}, u"bcdef", {0, 0}},
      {"end then shift+left twice selects the last two",
       u"abcdef",
       0,
       0,
       {{VK_END}, Shifted(VK_LEFT), Shifted(VK_LEFT)},
       u"abcdef",
       {4, 6}},
      {"delete removes the selection", u"abcdef", 4, 6, {{VK_DELETE}}, u"abcd", {4, 4}},
      {"delete at the end removes nothing", u"abc", 3, 3, {{VK_DELETE}}, u"abc", {3, 3}},
      {"left drops a selection at its start", u"abcdef", 1, 4, {{VK_LEFT}}, u"abcdef", {1, 1}},
      {"right drops a selection at its end", u"abcdef", 1, 4, {{VK_RIGHT}}, u"abcdef", {4, 4}},
      {"left and right stop at the ends",
       u"ab",
       0,
       0,
       {{VK_LEFT}, {VK_END}, {VK_RIGHT}},
       u"ab",
       {2, 2}},
      {"shift+home then backspace",
       u"abcdef",
       2,
       2,
       {Shifted(VK_HOME), {VK_BACK}},
       u"cdef",
       {0, 0}},
      {"shift moves the caret's end only",
       u"abcdef",
       3,
       3,
       {Shifted(VK_RIGHT), Shifted(VK_RIGHT), Shifted(VK_LEFT)},
       u"abcdef",
       {3, 4}},
      {"a selection made backwards stretches from its caret",
       u"abcdef",
       4,
       1,
       {Shifted(VK_LEFT)},
       u"abcdef",
       {0, 4}},
      {"shift+end from the middle", u"abcdef", 2, 2, {Shifted(VK_END)}, u"abcdef", {2, 6}},
      {"ctrl+a selects the whole text and typing replaces it",
       u"abcdef",
       3,
       3,
       {Ctrl('A'), {'X'}},
       u"x",
       {1, 1}},
      {"typing goes in at the caret", u"acd", 0, 0, {{VK_RIGHT}, {'B'}}, u"abcd", {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDlgItemTextW(dialog_, kLine, c.text);
    SetFocus(item(kLine));
    // Comes after the text and the focus, so that neither can disturb it. The first position is
    // the anchor and the second the caret: 4 then 1 followed by Shift+Left gives 0 to 4, whereas 1
    // then 4 would give 1 to 3.
    SendMessageW(item(kLine), EM_SETSEL, static_cast<WPARAM>(c.selectFrom), c.selectTo);
    Press(c.keys);
    EXPECT_EQ(GetDlgItemTextW(dialog_, kLine), c.after);
    EXPECT_EQ(Selection(kLine), c.selection);
  }
}

TEST_F(KeyboardTest, MultiLineEditsMoveByLinesAndTheirHomeAndEndAreTheLines) {
  // The lines end at 3, 8 and 15, before their line break. From 14, column 4 of "three", Up meets
  // a line of three characters and stops at 5 + 3 = 8; from 1, Down keeps column 1 and reaches 5 +
  // 1 = 6.
  const std::u16string text = u"one\r\ntwo\r\nthree";  // lines start at 0, 5, 10
  const struct {
    const char* name;
    intptr_t caret;
    std::vector<Key> keys;
    uint32_t after;
  } cases[] = {
      {"down keeps the column", 1, {{VK_DOWN}}, 6},
      {"end is the line's end", 6, {{VK_END}}, 8},
      {"home is the line's start", 12, {{VK_HOME}}, 10},
      {"down to a longer line keeps the column", 7, {{VK_DOWN}}, 12},
      {"up from the first line goes to the start", 2, {{VK_UP}}, 0},
      {"down from the last line goes to the end", 11, {{VK_DOWN}}, 15},
      {"up to a shorter line stops at its end", 14, {{VK_UP}}, 8},
      {"ctrl+end and ctrl+home are the text's", 6, {Ctrl(VK_END)}, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDlgItemTextW(dialog_, kLines, text);
    SetFocus(item(kLines));
    // Both positions are equal, so the caret stands there with nothing selected.
    SendMessageW(item(kLines), EM_SETSEL, static_cast<WPARAM>(c.caret), c.caret);
    Press(c.keys);
    // Equal ends prove that the move left no selection behind.
    EXPECT_EQ(Selection(kLines), (std::pair{c.after, c.after}));
  }
}

TEST_F(KeyboardTest, MovingTheCaretChangesNoTextAndSendsNoChange) {
  SetDlgItemTextW(dialog_, kLine, u"abc");
  SetFocus(item(kLine));
  // Setting the text may itself report a change, so the log is emptied before the keys.
  commands_.clear();
  // Shift+Home selects all three characters, Right drops that selection at its end and Ctrl+A
  // makes it anew, so the Delete removes the whole text in one change.
  Press({{VK_END}, Shifted(VK_HOME), {VK_RIGHT}, Ctrl('A'), {VK_DELETE}});
  EXPECT_EQ(GetDlgItemTextW(dialog_, kLine), u"");
  EXPECT_EQ(Count(kLine, EN_CHANGE), 1);  // the Delete only
}

TEST_F(KeyboardTest, AClickAtTheEndOfAProposedTextLetsBackspacesAndTypingReplaceIt) {
  SetDlgItemTextW(dialog_, kLine, u"ORBANE QVK7100");
  // Twenty pixels past the last character there is no text to hit; the caret must take the nearest
  // place, the end at 14.
  ASSERT_TRUE(ClickAt(InLineText(LineTextWidth(u"ORBANE QVK7100") + 20)));
  Pump();
  EXPECT_EQ(GetFocus(), item(kLine));
  EXPECT_EQ(Selection(kLine), (std::pair{14u, 14u}));
  Press(std::vector<Key>(14, Key{VK_BACK}));
  TypeKeys(u"Card");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kLine), u"Card");
}

TEST_F(KeyboardTest, AClickPutsTheCaretBetweenTheNearestCharactersAndADragSelects) {
  SetDlgItemTextW(dialog_, kLine, u"abcdef");
  const int32_t two = LineTextWidth(u"ab");
  // One pixel short of the gap is still nearer to it than to the gap before "b", so the caret goes
  // to 2.
  ASSERT_TRUE(ClickAt(InLineText(two - 1)));  // just left of the gap after "b"
  Pump();
  EXPECT_EQ(Selection(kLine), (std::pair{2u, 2u}));
  ASSERT_TRUE(ClickAt(InLineText(-kTextMargin)));  // before the text
  Pump();
  EXPECT_EQ(Selection(kLine), (std::pair{0u, 0u}));
  // Pressed after "a", dragged to after "e".
  const POINT from = InLineText(LineTextWidth(u"a"));
  const POINT to = InLineText(LineTextWidth(u"abcde"));
  // The press is run before the pointer moves, so that the edit sets its anchor at 1 first; the
  // move then carries just the caret.
  ASSERT_TRUE(SetCursorPos(from.x, from.y) && MouseButton(true));
  Pump();
  ASSERT_TRUE(SetCursorPos(to.x, to.y));
  Pump();
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(Selection(kLine), (std::pair{1u, 5u}));
  // The edit holds the capture while the button is down; kept after the release, it would go on
  // taking the pointer's messages.
  EXPECT_EQ(GetCapture(), nullptr);
  TypeKeys(u"X");
  // The typed letter takes the place of "bcde", positions 1 to 5.
  EXPECT_EQ(GetDlgItemTextW(dialog_, kLine), u"aXf");
}

TEST_F(KeyboardTest, TabSelectsTheWholeTextOfTheEditItBringsTheFocusTo) {
  SetDlgItemTextW(dialog_, kLine, u"ORBANE QVK7100");
  SetFocus(item(kFirstEdit));
  Press({{VK_TAB}});
  ASSERT_EQ(GetFocus(), item(kLine));
  // Tab selects all 14 characters where a click only sets the caret, so the first letter typed
  // next replaces the whole text.
  EXPECT_EQ(Selection(kLine), (std::pair{0u, 14u}));
  TypeKeys(u"Card");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kLine), u"Card");
}

// Keys a desktop window took go to the focus its thread has when it takes
// them, as the home platform hands out keyboard input: two Tabs typed before
// the first is handled move the focus two steps.
TEST_F(KeyboardTest, KeysTypedBeforeTheFirstIsTakenGoWhereTheFocusIsWhenEachIsTaken) {
  SetFocus(item(kFirstEdit));
  // Posts both presses without pumping between them, unlike Press, so that all the messages wait
  // in the queue together.
  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(PostKeyMessage(dialog_, WM_KEYDOWN, VK_TAB));
    ASSERT_TRUE(PostKeyMessage(dialog_, WM_KEYUP, VK_TAB));
  }
  ASSERT_TRUE(PostKeyMessage(dialog_, WM_CHAR, u'x'));
  Pump();
  EXPECT_EQ(GetFocus(), item(kLines));
  // The first Tab leads to kLine, the second to kLines, and the character follows them there.
  // Bound to the focus at the time of posting, it would be in kFirstEdit.
  EXPECT_EQ(GetDlgItemTextW(dialog_, kLines), u"x");
  EXPECT_EQ(GetDlgItemTextW(dialog_, kFirstEdit), u"");
}

TEST_F(KeyboardTest, AClosedDropListSelectsByKeysAndTellsItsParentAsAPickDoes) {
  HWND combo = item(kDropList);
  ComboBox_SetCurSel(combo, 3);
  SetFocus(combo);
  // Each row starts from the selection the one before it left, the first from item 3. A key that
  // can't move, such as Down on item 9, must stay silent.
  const struct {
    Key key;
    int selected;
    int changes;  // CBN_SELCHANGE heard
  } cases[] = {
      {{VK_DOWN}, 4, 1}, {{VK_UP}, 3, 1}, {{VK_END}, 9, 1},  {{VK_DOWN}, 9, 0},
      {{VK_HOME}, 0, 1}, {{VK_UP}, 0, 0}, {{VK_NEXT}, 9, 1}, {{VK_PRIOR}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    commands_.clear();
    Press({c.key});
    EXPECT_EQ(ComboBox_GetCurSel(combo), c.selected);
    EXPECT_EQ(Count(kDropList, CBN_SELCHANGE), c.changes);
    EXPECT_FALSE(ComboBox_IsDropped(combo));
  }
  // The last key led to item 0, and the closed field must show it.
  EXPECT_EQ(GetWindowTextW(combo), u"item 0");
}

TEST_F(KeyboardTest, AnOpenDropListMovesItsHighlightAndEnterTakesItWithoutTheDialogHearingIt) {
  HWND combo = item(kDropList);
  ComboBox_SetCurSel(combo, 1);
  SetFocus(combo);
  Press({{VK_F4}});
  ASSERT_TRUE(ComboBox_IsDropped(combo));
  EXPECT_EQ(Count(kDropList, CBN_DROPDOWN), 1);
  Press({{VK_DOWN}, {VK_DOWN}});
  // The highlight starts at the selected item 1, and two steps down make it 3.
  EXPECT_EQ(ComboBox_View(combo).highlighted, 3);
  EXPECT_EQ(ComboBox_GetCurSel(combo), 1);  // the selection waits for Enter
  EXPECT_EQ(Count(kDropList, CBN_SELCHANGE), 0);
  Press({{VK_RETURN}});
  EXPECT_FALSE(ComboBox_IsDropped(combo));
  EXPECT_EQ(ComboBox_GetCurSel(combo), 3);
  EXPECT_EQ(GetWindowTextW(combo), u"item 3");
  EXPECT_EQ(Count(kDropList, CBN_SELENDOK), 1);
  EXPECT_EQ(Count(kDropList, CBN_SELCHANGE), 1);
  // The open list keeps this Enter for itself; passed on, it would also have pressed the dialog's
  // OK.
  EXPECT_EQ(Count(IDOK_COMMAND, 0), 0);
  // Closed, Enter is the dialog's again.
  Press({{VK_RETURN}});
  // The total is 1 because the first Enter added nothing to it.
  EXPECT_EQ(Count(IDOK_COMMAND, 0), 1);
}

TEST_F(KeyboardTest, EscapeClosesAnOpenDropListOnlyAndAltDownOpensIt) {
  HWND combo = item(kDropList);
  ComboBox_SetCurSel(combo, 2);
  SetFocus(combo);
  Press({Alt(VK_DOWN)});
  ASSERT_TRUE(ComboBox_IsDropped(combo));
  Press({{VK_DOWN}, {VK_ESCAPE}});
  EXPECT_FALSE(ComboBox_IsDropped(combo));
  // Down had moved the highlight to 3, and Escape gives that up without touching the selection.
  EXPECT_EQ(ComboBox_GetCurSel(combo), 2);
  EXPECT_EQ(Count(kDropList, CBN_SELENDCANCEL), 1);
  EXPECT_EQ(Count(kDropList, CBN_SELCHANGE), 0);
  EXPECT_EQ(Count(IDCANCEL_COMMAND, 0), 0);
  EXPECT_TRUE(IsWindow(dialog_));
  // F4 on the open list takes the highlighted item, as Enter does.
  Press({{VK_F4}, {VK_UP}, {VK_F4}});
  EXPECT_FALSE(ComboBox_IsDropped(combo));
  EXPECT_EQ(ComboBox_GetCurSel(combo), 1);
  Press({{VK_ESCAPE}});  // closed: the dialog's
  EXPECT_EQ(Count(IDCANCEL_COMMAND, 0), 1);
}

TEST_F(KeyboardTest, AListBoxMovesItsSelectionByKeysAndPagesAndKeepsItInView) {
  HWND list = item(kListBox);
  SetFocus(list);
  const int page = ListBox_VisibleCount(list);
  // With a page of one item, paging would not move at all, and with all ten in view nothing would
  // scroll; the rows below need a page in between.
  ASSERT_GT(page, 1);
  ASSERT_LT(page, kItems);
  // A page moves one item less than is in view. With a page of 3, PageDown from 1 goes to 1 + 2 =
  // 3, which is `page`, and PageUp from 9 goes to 9 - 2 = 7, which is kItems - page.
  const struct {
    WPARAM key;
    int selected;
    int changes;  // LBN_SELCHANGE heard
  } cases[] = {
      {VK_DOWN, 1, 1},  // none selected: the item after the focus item, the first
      {VK_UP, 0, 1},            {VK_DOWN, 1, 1},
      {VK_NEXT, page, 1},       {VK_END, kItems - 1, 1},
      {VK_DOWN, kItems - 1, 0}, {VK_PRIOR, kItems - page, 1},
      {VK_HOME, 0, 1},          {VK_UP, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    commands_.clear();
    Press({{c.key}});
    const ListBoxView view = ListBox_View(list);
    EXPECT_EQ(view.selected, c.selected);
    EXPECT_EQ(Count(kListBox, LBN_SELCHANGE), c.changes);
    // Together with the next check this puts the selected item among the `page` items from the top
    // one, so each key must have scrolled as far as needed.
    EXPECT_LE(view.topIndex, view.selected);
    EXPECT_LT(view.selected, view.topIndex + page);
  }
}

TEST_F(KeyboardTest, AListViewSelectsTheRowAfterTheFocusedOneAndPagesByTheRowsInView) {
  HWND rows = item(kRows);
  // 50 dialog units: 98 pixels inside the border, a 17-pixel header, 17-pixel rows.
  ASSERT_EQ(ListView_GetCountPerPage(rows), 4);
  ListView_SetItemState(rows, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(rows);
  // Paging first goes to the edge of the view and from there by 4 - 1 = 3 rows: 1 to 3 with the
  // top still 0, then 3 to 6, which makes the top 6 - 3 = 3. End selects 9 with 9 - 3 = 6 on top.
  const struct {
    const char* name;
    WPARAM key;
    int selected;
    int top;  // the first row in view after the key
  } cases[] = {
      {"down", VK_DOWN, 3, 0},
      {"up", VK_UP, 2, 0},
      {"home", VK_HOME, 0, 0},
      {"down again", VK_DOWN, 1, 0},
      {"page down goes to the last row in view", VK_NEXT, 3, 0},
      {"page down on the last row in view goes a page on less one", VK_NEXT, 6, 3},
      {"up inside the view", VK_UP, 5, 3},
      {"page up goes to the first row in view", VK_PRIOR, 3, 3},
      {"page up on the first row in view goes a page back less one", VK_PRIOR, 0, 0},
      {"page up on the first row stays", VK_PRIOR, 0, 0},
      {"end", VK_END, kItems - 1, 6},
      {"page down on the last row stays", VK_NEXT, kItems - 1, 6},
      {"page up from the last row", VK_PRIOR, 6, 6},
      {"page up again", VK_PRIOR, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rowsSelected_.clear();
    Press({{c.key}});
    const int selected = ListView_GetNextItem(rows, -1, LVNI_SELECTED);
    EXPECT_EQ(selected, c.selected);
    // The search goes on behind the first selected row, so -1 means there is no second one.
    EXPECT_EQ(ListView_GetNextItem(rows, selected, LVNI_SELECTED), -1);  // alone
    EXPECT_EQ(ListView_GetNextItem(rows, -1, LVNI_FOCUSED), selected);
    EXPECT_EQ(ListView_GetTopIndex(rows), c.top);
    // One report is expected for each key, even for one that stays on its row; the list box above
    // is silent in that case.
    EXPECT_EQ(rowsSelected_, std::vector<int>{selected});
  }
}

}  // namespace
}  // namespace qvk::ui
