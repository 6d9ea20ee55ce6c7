// The list box, driven on the test's own thread: posted input is pumped
// with PeekMessageW as a program's loop would.
#include "platform/ui/controls/list_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/input.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kNotifying = 40;
constexpr uint16_t kSortedList = 41;  // sorted, without LBS_NOTIFY
constexpr uint16_t kOther = 42;   // an edit that takes the focus

// Runs the queue empty, so that a posted click and what follows from it are over before a test
// looks at the result.
void ListBoxPump() {
  MSG msg;
  while (PeekMessageW(&msg)) DispatchMessageW(msg);
}

// Two lists that differ in LBS_NOTIFY and LBS_SORT, so that a test can do the same to both and
// compare what the parent hears, and an edit to move the focus to.
DialogTemplate ListTemplate() {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  dialog.cx = 200;
  dialog.cy = 80;
  dialog.title = u"Lists";
  const uint32_t child = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
  dialog.items = {
      {child | LBS_NOTIFY, 0, 4, 4, 80, 40, kNotifying, std::u16string(kListBoxClass), u""},
      {child | LBS_SORT, 0, 100, 4, 80, 40, kSortedList, std::u16string(kListBoxClass), u""},
      {child, 0, 4, 60, 80, 12, kOther, std::u16string(kEditClass), u""},
  };
  return dialog;
}

// The dialog's procedure is the parent of both lists: it records their WM_COMMAND notices in
// heard_ as pairs of control id and code, in the order they arrive.
class ListBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateDialogIndirectParamW(
        ListTemplate(), nullptr,
        [this](HWND, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
          // The edit's own notices are left out, so an empty heard_ means that neither list said
          // anything.
          if (message == WM_COMMAND && LOWORD(wparam) != kOther)
            heard_.emplace_back(LOWORD(wparam), HIWORD(wparam));
          return 0;
        },
        0);
    ASSERT_NE(dialog_, nullptr);
    ListBoxPump();
    // Whatever creating the dialog notified is dropped; a test counts from its own first step.
    heard_.clear();
  }
  void TearDown() override { DestroyWindow(dialog_); }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  // A person's click (or double click) on item `index` of a list.
  void ClickItem(HWND list, int index, bool twice = false) {
    const RECT rect = ListBox_ItemRect(list, index);
    // The middle of the line. An index past the last item gives a point below the items, which is
    // how a click on nothing is made.
    const POINT at = {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
    // Posts the double click message alone, straight to the list and without a first press, so the
    // list has to pick the item on that message too. The client point is packed with y in the high
    // word and x in the low one.
    if (twice) {
      const auto point = static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(at.y)) << 16) |
                                             static_cast<uint16_t>(at.x));
      PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    } else {
      // A single click goes in screen coordinates through ClickAt, as input from outside, and so
      // has to find the list by its place.
      POINT screen = at;
      ClientToScreen(list, &screen);
      ASSERT_TRUE(ClickAt(screen));
    }
    ListBoxPump();
  }
  int count(int id, int code) const {
    return static_cast<int>(std::count(heard_.begin(), heard_.end(), std::pair{id, code}));
  }
  HWND dialog_ = nullptr;
  std::vector<std::pair<int, int>> heard_;
};

TEST_F(ListBoxTest, ItemsAreAddedSortedOrInPlaceFoundAndRead) {
  HWND sorted = item(kSortedList), plain = item(kNotifying);
  // The mixed case shows that sorting ignores it: by plain character codes p1 would come last,
  // after the names in capitals.
  for (auto text : {u"USB002", u"p1", u"USB001", u"P2"}) ListBox_AddString(sorted, text);
  EXPECT_EQ(ListBox_View(sorted).items,
            (std::vector<std::u16string>{u"p1", u"P2", u"USB001", u"USB002"}));
  for (auto text : {u"zeta", u"Alpha"}) ListBox_AddString(plain, text);
  // From zeta, Alpha: index 1 puts middle between them, -1 appends last at index 3, and 9 is
  // beyond the 4 items and changes nothing.
  EXPECT_EQ(ListBox_InsertString(plain, 1, u"middle"), 1);
  EXPECT_EQ(ListBox_InsertString(plain, -1, u"last"), 3);
  EXPECT_EQ(ListBox_InsertString(plain, 9, u"nowhere"), LB_ERR);
  EXPECT_EQ(ListBox_View(plain).items,
            (std::vector<std::u16string>{u"zeta", u"middle", u"Alpha", u"last"}));
  EXPECT_EQ(ListBox_GetCount(plain), 4);
  EXPECT_EQ(ListBox_GetText(plain, 2), u"Alpha");
  // The length of "middle" without a terminator. Index 4 below is the first past the end.
  EXPECT_EQ(SendMessageW(plain, LB_GETTEXTLEN, 1, 0), 6);
  EXPECT_EQ(SendMessageW(plain, LB_GETTEXTLEN, 4, 0), LB_ERR);
  EXPECT_EQ(ListBox_GetText(plain, 4), u"");

  // Prefix and whole-text searches ignore case, start after the index and wrap.
  const struct {
    UINT message;
    int start;
    const char16_t* text;
    LRESULT found;
  } searches[] = {
      {LB_FINDSTRING, -1, u"ALP", 2},        {LB_FINDSTRING, 2, u"alp", 2},
      {LB_FINDSTRING, -1, u"m", 1},          {LB_FINDSTRINGEXACT, -1, u"ALPHA", 2},
      {LB_FINDSTRINGEXACT, -1, u"alp", LB_ERR}, {LB_FINDSTRINGEXACT, 3, u"zeta", 0},
      {LB_FINDSTRING, -1, u"q", LB_ERR},
  };
  // The items are zeta, middle, Alpha, last. From start 2, "alp" is tried on 3, 0 and 1 before
  // item 2 itself matches; from 3, "zeta" wraps to 0. "alp" begins Alpha but is not the whole of
  // it, so the exact search fails.
  for (const auto& search : searches) {
    EXPECT_EQ(SendMessageW(plain, search.message, static_cast<WPARAM>(search.start),
                           reinterpret_cast<LPARAM>(search.text)),
              search.found)
        << std::string(search.text, search.text + std::char_traits<char16_t>::length(search.text));
  }

  EXPECT_EQ(SendMessageW(plain, LB_SETITEMDATA, 3, 77), 1);
  EXPECT_EQ(SendMessageW(plain, LB_GETITEMDATA, 3, 0), 77);
  EXPECT_EQ(SendMessageW(plain, LB_GETITEMDATA, 8, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(plain, LB_SETHORIZONTALEXTENT, 420, 0), 0);
  EXPECT_EQ(SendMessageW(plain, LB_GETHORIZONTALEXTENT, 0, 0), 420);
  EXPECT_EQ(ListBox_View(plain).horizontalExtent, 420);
  // The answer is the number of items left, 4 less 1.
  EXPECT_EQ(SendMessageW(plain, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageW(plain, LB_RESETCONTENT, 0, 0), 0);
  EXPECT_EQ(ListBox_GetCount(plain), 0);
  EXPECT_EQ(ListBox_GetCurSel(plain), LB_ERR);
  EXPECT_TRUE(heard_.empty());  // nothing the program did is notified
}

TEST_F(ListBoxTest, TheSelectionFollowsInsertsAndDeletesAndSetCurSelClearsWithMinusOne) {
  HWND list = item(kNotifying);
  for (auto text : {u"A", u"B", u"C"}) ListBox_AddString(list, text);
  EXPECT_EQ(ListBox_SetCurSel(list, 1), 1);
  // B is selected at 1; the item put in above moves it to 2, and deleting that item brings it back
  // to 1.
  ListBox_InsertString(list, 0, u"first");
  EXPECT_EQ(ListBox_GetCurSel(list), 2);
  SendMessageW(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(ListBox_GetCurSel(list), 1);
  EXPECT_EQ(ListBox_SetCurSel(list, 7), LB_ERR);  // no such item: the selection stays
  EXPECT_EQ(ListBox_GetCurSel(list), 1);
  EXPECT_EQ(ListBox_SetCurSel(list, -1), LB_ERR);
  EXPECT_EQ(ListBox_GetCurSel(list), -1);
  // Start -1 searches from the top, and the lower case c finds C by its beginning.
  EXPECT_EQ(SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"c")),
            2);
  EXPECT_EQ(ListBox_GetCurSel(list), 2);
  // Deleting the selected item leaves nothing selected; the selection does not pass to a
  // neighbour.
  SendMessageW(list, LB_DELETESTRING, 2, 0);
  EXPECT_EQ(ListBox_GetCurSel(list), -1);
  EXPECT_TRUE(heard_.empty());
}

TEST_F(ListBoxTest, TheFocusItemIsTheSelectedOneAndTheFirstWhileNoneIs) {
  HWND list = item(kNotifying);
  for (auto text : {u"A", u"B", u"C", u"D"}) ListBox_AddString(list, text);
  const struct {
    const char* step;
    std::function<void()> act;
    int selected, focus;
  } steps[] = {
      {"made", [] {}, -1, 0},
      {"set", [&] { ListBox_SetCurSel(list, 2); }, 2, 2},
      {"inserted above", [&] { ListBox_InsertString(list, 0, u"first"); }, 3, 3},
      {"deleted above", [&] { SendMessageW(list, LB_DELETESTRING, 0, 0); }, 2, 2},
      {"a key", [&] { SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0); }, 3, 3},
      {"cleared", [&] { ListBox_SetCurSel(list, -1); }, -1, 0},
      {"a key from the first", [&] { SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0); }, 1, 1},
      {"selected deleted", [&] { SendMessageW(list, LB_DELETESTRING, 1, 0); }, -1, 0},
      {"emptied", [&] { SendMessageW(list, LB_RESETCONTENT, 0, 0); }, -1, 0},
  };
  // The steps share one list and each starts from what the one before left, so moving or removing
  // one changes what the later ones must expect. "A key from the first" gives 1 because the
  // cleared list has its focus item at 0.
  for (const auto& step : steps) {
    step.act();
    const ListBoxView view = ListBox_View(list);
    EXPECT_EQ(view.selected, step.selected) << step.step;
    EXPECT_EQ(view.focus, step.focus) << step.step;
  }
}

TEST_F(ListBoxTest, SelectingAnItemOutOfViewScrollsItIn) {
  HWND list = item(kNotifying);
  for (int i = 0; i < 12; ++i) ListBox_AddString(list, u"Port " + std::u16string(1, u'A' + i));
  const int visible = ListBox_VisibleCount(list);
  // Without more items than lines nothing would have to scroll, and the checks below would prove
  // nothing.
  ASSERT_LT(visible, 12);
  ListBox_SetCurSel(list, 11);
  // Item 11 lands on the last line, so the top is 11 - visible + 1.
  EXPECT_EQ(ListBox_View(list).topIndex, 12 - visible);
  ListBox_SetCurSel(list, 0);
  EXPECT_EQ(ListBox_View(list).topIndex, 0);
  EXPECT_EQ(ListBox_SetTopIndex(list, 3), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(ListBox_ItemRect(list, 3).top, 0);
  EXPECT_EQ(ListBox_SetTopIndex(list, 12), LB_ERR);
}

TEST_F(ListBoxTest, APersonsClicksNotifyOnlyWithLbsNotifyAndOnlyForAChange) {
  HWND list = item(kNotifying), quiet = item(kSortedList);
  for (auto text : {u"One", u"Two", u"Three"}) {
    ListBox_AddString(list, text);
    ListBox_AddString(quiet, text);
  }
  ClickItem(list, 1);
  EXPECT_EQ(ListBox_GetCurSel(list), 1);
  EXPECT_EQ(count(kNotifying, LBN_SELCHANGE), 1);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(count(kNotifying, LBN_SETFOCUS), 1);
  ClickItem(list, 1);  // the same item again
  EXPECT_EQ(count(kNotifying, LBN_SELCHANGE), 1);
  // Item 2 was not selected, so this one message gives both LBN_SELCHANGE and LBN_DBLCLK.
  ClickItem(list, 2, /*twice=*/true);
  EXPECT_EQ(ListBox_GetCurSel(list), 2);
  EXPECT_EQ(count(kNotifying, LBN_SELCHANGE), 2);
  EXPECT_EQ(count(kNotifying, LBN_DBLCLK), 1);
  // Below the last item: nothing is picked.
  ClickItem(list, 5, /*twice=*/true);
  EXPECT_EQ(ListBox_GetCurSel(list), 2);
  EXPECT_EQ(count(kNotifying, LBN_DBLCLK), 1);

  // The selection does change here; only the notices are missing, as this list has no LBS_NOTIFY.
  // The click also takes the focus from the other list, which the focus counts below rely on.
  ClickItem(quiet, 0, /*twice=*/true);
  EXPECT_EQ(ListBox_GetCurSel(quiet), 0);
  EXPECT_EQ(count(kSortedList, LBN_SELCHANGE), 0);
  EXPECT_EQ(count(kSortedList, LBN_DBLCLK), 0);
  // The focus moving on reaches the parent whatever the style.
  EXPECT_EQ(count(kNotifying, LBN_KILLFOCUS), 1);
  EXPECT_EQ(count(kSortedList, LBN_SETFOCUS), 1);
  SetFocus(item(kOther));
  ListBoxPump();
  EXPECT_EQ(count(kSortedList, LBN_KILLFOCUS), 1);
}

// A desktop's double click: a list box hears it as one, a window of a class
// that takes no double clicks as a second press.
TEST_F(ListBoxTest, ADesktopsDoubleClickIsOneForAListAndASecondPressElsewhere) {
  HWND list = item(kNotifying);
  for (auto text : {u"A", u"B"}) ListBox_AddString(list, text);
  // Press, release, double press, release at one place, with the cursor set in screen coordinates.
  // The queue is pumped once, after all four.
  auto double_click_at = [](HWND window, POINT client) {
    ClientToScreen(window, &client);
    ASSERT_TRUE(SetCursorPos(client.x, client.y));
    ASSERT_TRUE(MouseButton(true) && MouseButton(false));
    ASSERT_TRUE(MouseDoubleClick() && MouseButton(false));
    ListBoxPump();
  };
  const RECT second = ListBox_ItemRect(list, 1);
  double_click_at(list, {second.left + 4, second.top + second.height() / 2});
  EXPECT_EQ(ListBox_GetCurSel(list), 1);
  EXPECT_EQ(count(kNotifying, LBN_DBLCLK), 1);

  // The window procedure is a lambda without captures, so what it writes to must be static. The
  // vector is cleared because it outlives one run of the test, and the class is registered once
  // for the same reason.
  static std::vector<UINT> presses;
  presses.clear();
  static const bool registered =
      RegisterClassW(u"PressCounter", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) presses.push_back(m);
        return DefWindowProcW(w, m, wp, lp);
      });
  ASSERT_TRUE(registered);
  HWND counter = CreateWindowExW(0, u"PressCounter", u"Presses", WS_POPUP | WS_VISIBLE, 600, 400,
                                 100, 60, nullptr, 0);
  ASSERT_NE(counter, nullptr);
  double_click_at(counter, {50, 30});
  // The class does not take double clicks, so its second press is an ordinary WM_LBUTTONDOWN.
  EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  DestroyWindow(counter);
}

}  // namespace
}  // namespace qvk::ui
